import { useEffect, useState } from "react";
import { buildSettings } from "../build-settings";
import { isRecord } from "../model/json-values";
import { shellFetch } from "../bridge/services";

// Discord's public web service, asked at most once per application and kind of look-up per
// program run; failures are remembered as null and never retried.

/** Lower-cased asset name → image URL on Discord's CDN host. */
export type AssetTable = ReadonlyMap<string, string>;

const nameCache = new Map<string, string | null>();
const pendingNames = new Map<string, Promise<string | null>>();
const assetCache = new Map<string, AssetTable | null>();
const pendingAssets = new Map<string, Promise<AssetTable | null>>();

/** A host setting as a base URL: HTTPS unless the setting names its own scheme (local tests). */
function hostBase(host: string): string {
  return (host.includes("://") ? host : `https://${host}`).replace(/\/+$/, "");
}

const applicationUrl = (id: string, what: "rpc" | "assets") =>
  `${hostBase(buildSettings.discordWebHost)}/api/v10/oauth2/applications/${id}/${what}`;

export function isHttpUrl(text: string): boolean {
  return /^https?:\/\//i.test(text);
}

export async function fetchApplicationName(id: string): Promise<string | null> {
  if (!/^\d{17,20}$/.test(id)) return null;
  try {
    const response = await shellFetch(applicationUrl(id, "rpc"));
    if (!response.ok) return null;
    const body: unknown = await response.json();
    return isRecord(body) && typeof body.name === "string" && body.name !== "" ? body.name : null;
  } catch {
    return null;
  }
}

/** One request per id at a time; its outcome is cached before any caller sees it. */
function sharedRequest<T>(
  id: string,
  pending: Map<string, Promise<T>>,
  cache: Map<string, T>,
  request: (id: string) => Promise<T>,
): Promise<T> {
  const underWay = pending.get(id);
  if (underWay) return underWay;
  const started = request(id).then((outcome) => {
    cache.set(id, outcome);
    pending.delete(id);
    return outcome;
  });
  pending.set(id, started);
  return started;
}

export function getApplicationNameShared(id: string): Promise<string | null> {
  return sharedRequest(id, pendingNames, nameCache, fetchApplicationName);
}

async function requestAssetTable(appId: string): Promise<AssetTable | null> {
  try {
    const response = await shellFetch(applicationUrl(appId, "assets"));
    if (!response.ok) return null;
    const body: unknown = await response.json();
    if (!Array.isArray(body)) return null;
    const table = new Map<string, string>();
    const cdn = hostBase(buildSettings.discordCdnHost);
    for (const asset of body) {
      if (!isRecord(asset) || typeof asset.name !== "string") return null;
      table.set(asset.name.toLowerCase(), `${cdn}/app-assets/${appId}/${String(asset.id)}.png`);
    }
    return table;
  } catch {
    return null;
  }
}

export function fetchApplicationAssets(appId: string): Promise<AssetTable | null> {
  if (assetCache.has(appId)) return Promise.resolve(assetCache.get(appId) ?? null);
  return sharedRequest(appId, pendingAssets, assetCache, requestAssetTable);
}

/** The application's name for a view: cached at once, else fetched when the id changes. */
export function useApplicationName(applicationId: string | null | undefined): string | null {
  const id = (applicationId ?? "").trim();
  const [name, setName] = useState<string | null>(() => nameCache.get(id) ?? null);
  useEffect(() => {
    if (id === "") {
      setName(null);
      return;
    }
    if (nameCache.has(id)) {
      setName(nameCache.get(id) ?? null);
      return;
    }
    let current = true;
    void getApplicationNameShared(id).then((found) => {
      if (current) setName(found);
    });
    return () => {
      current = false;
    };
  }, [id]);
  return name;
}

/** An image URL for a view: an http(s) key as it is, else the application's asset of that name. */
export function useAssetImageUrl(key: string | null | undefined, appId: string): string | null {
  const trimmed = (key ?? "").trim();
  const [url, setUrl] = useState<string | null>(() => (isHttpUrl(trimmed) ? trimmed : null));
  useEffect(() => {
    if (trimmed === "" || isHttpUrl(trimmed)) {
      setUrl(trimmed === "" ? null : trimmed);
      return;
    }
    setUrl(null);
    let current = true;
    void fetchApplicationAssets(appId).then((table) => {
      if (current) setUrl(table?.get(trimmed.toLowerCase()) ?? null);
    });
    return () => {
      current = false;
    };
  }, [trimmed, appId]);
  return url;
}
