import { bench, describe } from "vitest";
import { createProfile } from "../model/profiles";
import { buildActivityPayload, serializeActivityPayload } from "./activity-payload";
import { setVariableValues } from "./variables";

// The work of one tick: build the payload of a fully used profile and serialise it.
const profile = createProfile("Bench");
Object.assign(profile.config, {
  details: "Writing code · {time} · CPU {cpu}",
  state: "{spotify.artist} – {spotify.song}",
  assets: {
    largeImage: "logo",
    largeText: "RAM {ram}",
    smallImage: "https://img.test/s.png",
    smallText: "{computer}",
  },
  buttons: [
    { label: "My GitHub", url: "https://example.test/me" },
    { label: "Site", url: "https://example.test" },
  ],
  party: { enabled: true, size: 2, max: 5 },
  animation: {
    enabled: true,
    frames: [{ image: "a" }, { image: "b" }, { image: "c" }],
    intervalSeconds: 10,
  },
});
setVariableValues({
  time: "09:05 PM",
  cpu: "13%",
  ram: "7.9 GB",
  computer: "desk",
  "spotify.artist": "Daft Punk",
  "spotify.song": "One More Time",
});
const startedAt = Date.now();

describe("one tick's payload", () => {
  bench("build and serialise", () => {
    serializeActivityPayload(
      buildActivityPayload(profile, startedAt, { now: Date.now(), epoch: startedAt }),
    );
  });
});
