BUILD ?= build
WINDOWS_BUILD ?= build-windows
NO_QT_BUILD ?= build-no-qt
JOBS ?= $(shell nproc)

.PHONY: deps test-deps package-deps windows-deps build test no-qt-test run demo package windows windows-installer windows-test clean

deps:
	bash scripts/install-deps.sh qt udev

test-deps:
	bash scripts/install-deps.sh qt wm sheet mqtt

package-deps:
	bash scripts/install-deps.sh qt udev package

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

test: test-deps build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# As where Qt is missing: everything but the window, and its tests.
no-qt-test:
	bash scripts/install-deps.sh udev mqtt
	cmake -S . -B $(NO_QT_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON
	cmake --build $(NO_QT_BUILD) -j $(JOBS)
	cd $(NO_QT_BUILD) && ctest --output-on-failure -j $(JOBS)

run: build
	$(BUILD)/bin/doririvi-manager

demo: build
	bash scripts/demo.sh $(BUILD)/bin

# The .deb lands in $(BUILD)/.
package: package-deps build
	cmake --build $(BUILD) --target package

windows-deps:
	bash scripts/install-deps.sh windows

# Cross-built with mingw-w64: the Qt-free programs and their tests, as .exe.
windows: windows-deps
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# The installer for Windows (NSIS), in $(WINDOWS_BUILD)/installer.
windows-installer: windows
	cd $(WINDOWS_BUILD) && cpack -G NSIS -B installer

# The Windows tests, under wine, in a prefix of the build's own.
windows-test: windows-installer
	bash scripts/windows-test.sh $(WINDOWS_BUILD)

clean:
	rm -rf $(BUILD) $(WINDOWS_BUILD) $(NO_QT_BUILD)
