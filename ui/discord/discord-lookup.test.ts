import { act, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { buildSettings } from "../build-settings";
import { installFakeBridge, type FakeBridge, type FakeHttpResponse } from "../test/fake-bridge";
import {
  fetchApplicationAssets,
  getApplicationNameShared,
  isHttpUrl,
  useApplicationName,
  useAssetImageUrl,
} from "./discord-lookup";

// Every case asks about application ids of its own, so no answer of another case serves it.
let nextId = 100000000000000000n;
const freshId = () => String(nextId++);

let fake: FakeBridge;
let requests: string[];
let answers: Record<string, FakeHttpResponse>;
beforeEach(() => {
  fake = installFakeBridge();
  requests = [];
  answers = {};
  fake.http = ({ url }) => {
    requests.push(url);
    return answers[url] ?? { status: 404, body: "{}" };
  };
});
afterEach(() => fake.uninstall());

const web = `https://${buildSettings.discordWebHost}/api/v10/oauth2/applications`;
const cdn = `https://${buildSettings.discordCdnHost}/app-assets`;
const json = (value: unknown, status = 200): FakeHttpResponse => ({
  status,
  body: JSON.stringify(value),
});

describe("application name", () => {
  it("asks Discord once per id and remembers the name", async () => {
    const id = freshId();
    answers[`${web}/${id}/rpc`] = json({ name: "Orvi" });
    const { result, rerender } = renderHook(({ id }) => useApplicationName(id), {
      initialProps: { id: ` ${id} ` },
    });
    await waitFor(() => expect(result.current).toBe("Orvi"));
    rerender({ id });
    const again = renderHook(() => useApplicationName(id));
    expect(again.result.current).toBe("Orvi");
    expect(requests).toEqual([`${web}/${id}/rpc`]);
  });

  it.each([
    ["a 16-digit id", "1234567890123456"],
    ["a 21-digit id", "123456789012345678901"],
    ["a letter inside", "12345678901234567a8"],
  ])("makes no request for %s", async (_, id) => {
    await expect(getApplicationNameShared(id)).resolves.toBeNull();
    expect(requests).toEqual([]);
  });

  it.each([
    ["status 404", json({ name: "X" }, 404)],
    ["an empty name", json({ name: "" })],
    ["no name", json({ id: 1 })],
    ["a body that is not JSON", { status: 200, body: "<html>" }],
  ])("gives null for %s and remembers the failure", async (_, answer) => {
    const id = freshId();
    answers[`${web}/${id}/rpc`] = answer;
    await expect(getApplicationNameShared(id)).resolves.toBeNull();
    const { result } = renderHook(() => useApplicationName(id));
    await act(async () => {});
    expect(result.current).toBeNull();
    expect(requests).toHaveLength(1);
  });

  it("shares one request among askers that start while it is under way", async () => {
    const id = freshId();
    answers[`${web}/${id}/rpc`] = json({ name: "Shared" });
    const gate = fake.hold("plugin:http|fetch_send");
    const views = [
      renderHook(() => useApplicationName(id)),
      renderHook(() => useApplicationName(id)),
    ];
    await gate.arrived;
    gate.release();
    for (const view of views) await waitFor(() => expect(view.result.current).toBe("Shared"));
    expect(requests).toHaveLength(1);
  });

  it("drops a late answer for an id that changed meanwhile", async () => {
    const [slow, quick] = [freshId(), freshId()];
    answers[`${web}/${slow}/rpc`] = json({ name: "Slow" });
    answers[`${web}/${quick}/rpc`] = json({ name: "Quick" });
    const gate = fake.hold("plugin:http|fetch_send");
    const { result, rerender } = renderHook(({ id }) => useApplicationName(id), {
      initialProps: { id: slow },
    });
    await gate.arrived;
    rerender({ id: quick });
    await waitFor(() => expect(result.current).toBe("Quick"));
    await act(async () => gate.release());
    await act(async () => {});
    expect(result.current).toBe("Quick");
  });
});

describe("asset images", () => {
  it.each([
    ["http://a.test/x.png", true],
    ["HTTPS://A.TEST/x.png", true],
    ["https:/a.test", false],
    ["logo", false],
    [" https://a.test", false],
  ])("isHttpUrl(%j) is %s", (text, expected) => expect(isHttpUrl(text)).toBe(expected));

  it("finds an asset by its lower-cased name; the later of two same names wins", async () => {
    const app = freshId();
    answers[`${web}/${app}/assets`] = json([
      { id: "1", name: "LOGO" },
      { id: "2", name: "Logo" },
      { id: "3", name: " spaced " },
    ]);
    const table = await fetchApplicationAssets(app);
    expect(table && Object.fromEntries(table)).toEqual({
      logo: `${cdn}/${app}/2.png`,
      " spaced ": `${cdn}/${app}/3.png`,
    });
    // The table is known by now: a view shows the image at its first drawing.
    const { result } = renderHook(() => useAssetImageUrl("  Logo ", app));
    expect(result.current).toBe(`${cdn}/${app}/2.png`);
    expect(requests).toHaveLength(1);
  });

  it("shows a URL key at once without asking for the asset list", () => {
    const { result } = renderHook(() => useAssetImageUrl(" HTTPS://img.test/a.png ", freshId()));
    expect(result.current).toBe("HTTPS://img.test/a.png");
    expect(requests).toEqual([]);
  });

  it.each([
    ["status 500", json([], 500)],
    ["a body that is not a list", json({ name: "logo" })],
    [
      "a record whose name is no text",
      json([
        { id: "1", name: "logo" },
        { id: "2", name: 3 },
      ]),
    ],
  ])("after %s every asset key yields null for the run, URL keys still work", async (_, answer) => {
    const app = freshId();
    answers[`${web}/${app}/assets`] = answer;
    await expect(fetchApplicationAssets(app)).resolves.toBeNull();
    const { result, rerender } = renderHook(({ key }) => useAssetImageUrl(key, app), {
      initialProps: { key: "logo" },
    });
    await act(async () => {});
    expect(result.current).toBeNull();
    rerender({ key: "https://x.test/a.png" });
    await waitFor(() => expect(result.current).toBe("https://x.test/a.png"));
    expect(requests).toHaveLength(1);
  });

  it("is empty while the list is pending after a key change, and shares the list among views", async () => {
    const app = freshId();
    answers[`${web}/${app}/assets`] = json([{ id: "9", name: "art" }]);
    const gate = fake.hold("plugin:http|fetch_send");
    const { result, rerender } = renderHook(({ key }) => useAssetImageUrl(key, app), {
      initialProps: { key: "https://x.test/a.png" },
    });
    rerender({ key: "art" });
    const other = renderHook(() => useAssetImageUrl("ART", app));
    await gate.arrived;
    expect(result.current).toBeNull();
    await act(async () => gate.release());
    await waitFor(() => expect(result.current).toBe(`${cdn}/${app}/9.png`));
    await waitFor(() => expect(other.result.current).toBe(`${cdn}/${app}/9.png`));
    expect(requests).toHaveLength(1);
  });
});
