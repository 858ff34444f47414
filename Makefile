# The two entry points of a fresh machine: `make demo` and `make test`.
JOBS ?= $(shell nproc)
BUILD := build
ASAN := build-asan

.PHONY: deps build build-asan demo test format-check bench bench-unpack clean

deps:
	./scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELORIN_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS)

build-asan: deps
	cmake -S . -B $(ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	    -DCMAKE_CXX_COMPILER=clang++ -DPELORIN_SANITIZE=ON -DPELORIN_WERROR=ON
	cmake --build $(ASAN) -j $(JOBS)

demo: build
	./examples/run-demo.sh $(BUILD)

test: format-check build build-asan
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN) && ctest --output-on-failure -j $(JOBS)

# The checked-in .clang-format holds for every C++ source.
format-check: deps
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

bench: build
	./bench/run.sh $(BUILD)
	./bench/nodelist.sh $(BUILD)
	./bench/move.sh $(BUILD)

# /U against crashmail TOSS of the same packets.
bench-unpack: build
	./bench/unpack.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN)
