# The two entry points of a fresh machine: `make demo` and `make test`.
JOBS ?= $(shell nproc)
BUILD := build
ASAN := build-asan

.PHONY: deps build build-asan demo test unit-test asan-test bench clean

deps:
	./scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

build-asan: deps
	cmake -S . -B $(ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	    -DCMAKE_CXX_COMPILER=clang++ -DPELORIN_SANITIZE=ON
	cmake --build $(ASAN) -j $(JOBS)

demo: build
	./examples/run-demo.sh $(BUILD)

test: build build-asan
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN) && ctest --output-on-failure -j $(JOBS)

bench: build
	./bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN)
