# make run      — set up what building and running need, and start the program
# make test     — set up that and every suite's tools, and run every test suite
# make package  — set up that and the packaging tools, and build the Debian package
#                 build/orvi-zovezoda_<version>_<arch>.deb
.PHONY: run test build ui bootstrap bench format clean package

# The Node.js that scripts/check-node installs when the machine's own is outside the range
# the interface build needs stands before the one on PATH.
export PATH := $(CURDIR)/build/node/bin:$(PATH)

# What bootstrap installs (scripts/bootstrap run|package|test): a target's own purpose holds
# for everything it makes, the interface build's bootstrap included.
PURPOSE := run
test bench: PURPOSE := test
package: PURPOSE := package

bootstrap:
	@scripts/bootstrap $(PURPOSE)

# The interface is rebuilt only when one of its inputs changed since the last build, so an
# unchanged tree neither rebuilds dist/ nor re-embeds it.
UI_INPUTS := $(shell find ui \( -name node_modules -o -name test-results -o -name '*.tsbuildinfo' \) -prune -o -type f -print) config/settings.json

dist/index.html: $(UI_INPUTS) | bootstrap
	cd ui && npm run build --silent
	@touch $@

ui: dist/index.html

build: ui
	cmake --preset release >/dev/null
	cmake --build --preset release

run: build
	@scripts/run

package: build
	cd build/release && cpack -G DEB

test: ui
	scripts/test

bench: ui
	scripts/bench

format:
	scripts/format

clean:
	rm -rf build dist
