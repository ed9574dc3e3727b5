import { useEffect } from "react";
import { buildSettings } from "../build-settings";
import { isRecord } from "../model/json-values";
import { shellFetch } from "../bridge/services";
import { settledLookup, sharedLookup, useLookupStore } from "../stores/lookup-store";

// Discord's public web service, asked at most once per application and kind of look-up per
// program run; failures are remembered as null and never retried.

/** Lower-cased asset name → image URL on Discord's CDN host. */
export type AssetTable = ReadonlyMap<string, string>;

const nameKey = (id: string) => `discord-name:${id}`;
const assetsKey = (appId: string) => `discord-assets:${appId}`;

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

/** One request per id per run; its outcome is stored before any caller sees it. */
export function getApplicationNameShared(id: string): Promise<string | null> {
  return sharedLookup(nameKey(id), Infinity, () => fetchApplicationName(id));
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
  return sharedLookup(assetsKey(appId), Infinity, () => requestAssetTable(appId));
}

/** The application's name for a view: known at once when looked up before, else fetched. */
export function useApplicationName(applicationId: string | null | undefined): string | null {
  const id = (applicationId ?? "").trim();
  const name = useLookupStore(settledLookup<string | null>(nameKey(id)));
  useEffect(() => {
    if (id !== "") void getApplicationNameShared(id);
  }, [id]);
  return id === "" ? null : (name ?? null);
}

/** An image URL for a view: an http(s) key as it is, else the application's asset of that name. */
export function useAssetImageUrl(key: string | null | undefined, appId: string): string | null {
  const trimmed = (key ?? "").trim();
  const byName = trimmed !== "" && !isHttpUrl(trimmed);
  const table = useLookupStore(settledLookup<AssetTable | null>(assetsKey(appId)));
  useEffect(() => {
    if (byName) void fetchApplicationAssets(appId);
  }, [byName, appId]);
  if (!byName) return trimmed === "" ? null : trimmed;
  return table?.get(trimmed.toLowerCase()) ?? null;
}
