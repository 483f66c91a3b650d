import {
  AxiosError,
  AxiosHeaders,
  type AxiosAdapter,
  type AxiosResponse,
  type InternalAxiosRequestConfig,
} from "axios";

// The service's server as an axios adapter: routes by path, answers with a status, headers and
// body, and fails like the real transport does for other statuses.

export interface FakeReply {
  status?: number;
  headers?: Record<string, string>;
  data?: unknown;
}

export interface RecordedRequest {
  path: string;
  headers: AxiosHeaders;
  body: unknown;
}

export type Route = (request: RecordedRequest) => FakeReply | Promise<FakeReply>;

export interface FakeServer {
  adapter: AxiosAdapter;
  requests: RecordedRequest[];
  routes: Record<string, Route>;
  paths(): string[];
}

export function createFakeServer(routes: Record<string, Route> = {}): FakeServer {
  const server: FakeServer = {
    requests: [],
    routes,
    paths: () => server.requests.map((request) => request.path),
    adapter: async (config: InternalAxiosRequestConfig) => {
      const path = new URL(config.url ?? "", config.baseURL).pathname;
      const request: RecordedRequest = {
        path,
        headers: AxiosHeaders.from(config.headers),
        body: typeof config.data === "string" ? JSON.parse(config.data) : config.data,
      };
      server.requests.push(request);
      if (config.signal?.aborted) throw new AxiosError("canceled", AxiosError.ERR_CANCELED, config);
      const route = server.routes[path];
      if (!route) throw new AxiosError("Network Error", AxiosError.ERR_NETWORK, config);
      const reply = await route(request);
      const response: AxiosResponse = {
        data: reply.data ?? null,
        status: reply.status ?? 200,
        statusText: "",
        headers: AxiosHeaders.from(reply.headers ?? {}),
        config,
        request: {},
      };
      if (config.validateStatus?.(response.status) ?? true) return response;
      throw new AxiosError(
        `Request failed with status code ${response.status}`,
        AxiosError.ERR_BAD_RESPONSE,
        config,
        {},
        response,
      );
    },
  };
  return server;
}
