import { invokeShell } from "./shell-bridge";

// The shell's HTTP service: the request is made natively, so the page's cross-origin rules do
// not apply; the shell only lets through URLs its grants cover.

interface SentResponse {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
  rid: number;
}

interface BodyChunk {
  data: string;
  done: boolean;
}

// Statuses whose response may not carry a body.
const nullBodyStatuses = new Set([101, 103, 204, 205, 304]);

function fromBase64(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function toBase64(bytes: Uint8Array): string {
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary);
}

function bodyStream(rid: number): ReadableStream<Uint8Array> {
  return new ReadableStream<Uint8Array>({
    async pull(controller) {
      const chunk = await invokeShell<BodyChunk>("plugin:http|fetch_read_body", { rid });
      if (chunk.data) controller.enqueue(fromBase64(chunk.data));
      if (chunk.done) controller.close();
    },
    cancel() {
      return invokeShell<null>("plugin:http|fetch_cancel_body", { rid }).then(() => undefined);
    },
  });
}

/** A standard fetch over the shell's HTTP service; the body is read in chunks on demand. */
export async function fetch(
  input: string | URL | Request,
  init: RequestInit = {},
): Promise<Response> {
  const request = new Request(input, init);
  const body = init.body == null ? null : toBase64(new Uint8Array(await request.arrayBuffer()));
  const rid = await invokeShell<number>("plugin:http|fetch", {
    method: request.method,
    url: request.url,
    headers: [...request.headers.entries()],
    body,
  });
  const sent = await invokeShell<SentResponse>("plugin:http|fetch_send", { rid });
  const hasBody = !nullBodyStatuses.has(sent.status) && request.method !== "HEAD";
  if (!hasBody)
    void invokeShell("plugin:http|fetch_cancel_body", { rid: sent.rid }).catch(() => undefined);
  const response = new Response(hasBody ? bodyStream(sent.rid) : null, {
    status: sent.status,
    statusText: sent.statusText,
    headers: sent.headers,
  });
  Object.defineProperty(response, "url", { value: sent.url });
  return response;
}
