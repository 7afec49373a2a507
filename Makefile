BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps test-deps package-deps build test run demo package clean

deps:
	bash scripts/install-deps.sh qt udev

test-deps:
	bash scripts/install-deps.sh qt wm sheet

package-deps:
	bash scripts/install-deps.sh qt udev package

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

test: test-deps build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

run: build
	$(BUILD)/bin/doririvi-manager

demo: build
	bash scripts/demo.sh $(BUILD)/bin

# The .deb lands in $(BUILD)/.
package: package-deps build
	cmake --build $(BUILD) --target package

clean:
	rm -rf $(BUILD)
