BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps build test run demo clean

deps:
	bash scripts/install-deps.sh qt

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

run: build
	$(BUILD)/bin/doririvi-manager

demo: build
	bash scripts/demo.sh $(BUILD)/bin

clean:
	rm -rf $(BUILD)
