# make run   — set up everything and start the program
# make test  — set up everything and run every test suite
.PHONY: run test build ui bootstrap bench format clean

bootstrap:
	@scripts/bootstrap

ui: bootstrap
	cd ui && npm run build --silent

build: ui
	cmake --preset release >/dev/null
	cmake --build --preset release

run: build
	./build/release/orvi-zovezoda

test: ui
	scripts/test

bench: ui
	scripts/bench

format:
	find src tests bench fuzz -name '*.cpp' -o -name '*.hpp' | xargs -r clang-format -i
	cd ui && npx prettier --write . >/dev/null

clean:
	rm -rf build dist
