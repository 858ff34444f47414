# The two entry points of a fresh machine: `make demo` and `make test`.
JOBS ?= $(shell nproc)
BUILD := build
ASAN := build-asan
RELEASE := build-release
FUZZ := build-fuzz
FUZZ_SECONDS ?= 30

.PHONY: deps build unit build-asan build-release build-fuzz fuzz demo test format-check tidy \
	bench bench-unpack clean

deps:
	./scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELORIN_WERROR=ON \
	    -DPELORIN_FAULT_SEAM=ON
	cmake --build $(BUILD) -j $(JOBS)

# The unit tests alone (ctest label `unit`): seconds after a change.
unit:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELORIN_WERROR=ON \
	    -DPELORIN_FAULT_SEAM=ON
	cmake --build $(BUILD) -j $(JOBS) --target unit
	cd $(BUILD) && ctest -L unit -j $(JOBS)

build-asan: deps
	cmake -S . -B $(ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	    -DCMAKE_CXX_COMPILER=clang++ -DPELORIN_SANITIZE=ON -DPELORIN_WERROR=ON \
	    -DPELORIN_FAULT_SEAM=ON
	cmake --build $(ASAN) -j $(JOBS)

# -O3 of g++ 12 warns falsely (-Wrestrict) in string code; the normal build
# keeps the warnings checked.
build-release: deps
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELORIN_WERROR=OFF \
	    -DPELORIN_FAULT_SEAM=ON -DCMAKE_CXX_FLAGS=-Wno-restrict
	cmake --build $(RELEASE) -j $(JOBS)

# libFuzzer binaries (clang, address and undefined sanitizers).
build-fuzz: deps
	cmake -S . -B $(FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DCMAKE_CXX_COMPILER=clang++ -DPELORIN_FUZZ=ON -DPELORIN_WERROR=ON \
	    -DPELORIN_FAULT_SEAM=ON
	cmake --build $(FUZZ) -j $(JOBS) --target fuzzers

# Every fuzz target for FUZZ_SECONDS, JOBS of them at once.
fuzz: build-fuzz
	FUZZ_JOBS=$(JOBS) ./tests/fuzz/run-all.sh $(FUZZ) $(FUZZ_SECONDS)

# The four programs and the demo maker only, without the test seams (as
# installed); `make test` builds the rest into the same directory.
# `make demo TWO_NODES=1` then also runs examples/two-nodes.sh (needs binkd).
demo: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELORIN_WERROR=ON \
	    -DPELORIN_FAULT_SEAM=OFF
	cmake --build $(BUILD) -j $(JOBS) \
	    --target pelorun pelocfg pelondx pelodump mkdemo compressed_docs
	./examples/run-demo.sh $(BUILD)
	if [ -n "$(TWO_NODES)" ]; then ./examples/two-nodes.sh $(BUILD); fi

test: format-check build tidy build-asan build-fuzz
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN) && ctest --output-on-failure -j $(JOBS)
	FUZZ_JOBS=$(JOBS) ./tests/fuzz/run-all.sh $(FUZZ) $(FUZZ_SECONDS)

# The bugprone and performance checks of .clang-tidy over the programs' sources
# and the tests' own code (tests/.clang-tidy: string concatenation in loops allowed).
tidy: build
	run-clang-tidy -p $(BUILD) -j $(JOBS) -quiet \
	    '$(CURDIR)/(platform|common|mailfmt|script|tracker|setup|tools|tests)/' \
	    >$(BUILD)/tidy.log 2>&1 || { grep -B2 -A6 'error:' $(BUILD)/tidy.log; exit 1; }

# The checked-in .clang-format holds for every C++ source.
format-check: deps
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

# The table of docs/performance.md (pelorun beside crashmail and the floors),
# then the nodelist compiler, MOVE and the dupe file on their own.
bench: build-release
	./bench/run.sh $(RELEASE)
	./bench/nodelist.sh $(RELEASE)
	./bench/move.sh $(RELEASE)
	./bench/dupefile.sh $(RELEASE)

# /U against crashmail TOSS of the same packets, on its own.
bench-unpack: build-release
	./bench/unpack.sh $(RELEASE)

clean:
	rm -rf $(BUILD) $(ASAN) $(RELEASE) $(FUZZ)
