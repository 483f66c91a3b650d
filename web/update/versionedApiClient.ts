import axios, { AxiosHeaders, type AxiosInstance } from "axios";
import { attachSessionToken, createBaseClient } from "../shell/apiClient";
import { APP_VERSION } from "../shell/appVersion";
import { forceAppUpdate } from "./forceAppUpdate";
import { isOlderVersion } from "./versions";

// The client for calls whose server may demand a newer front end: it names our version on
// every request and starts a forced update when a reply says ours is too old. It never alters
// an outcome; the caller gets every reply and every failure as it came.
export const VersionedApiClient: AxiosInstance = createBaseClient();

VersionedApiClient.interceptors.request.use((config) => {
  attachSessionToken(config);
  config.headers.set("x-app-version", APP_VERSION);
  return config;
});

VersionedApiClient.interceptors.response.use(
  (reply) => {
    const announced = String(
      AxiosHeaders.from(reply.headers as AxiosHeaders).get("x-app-version") ?? "",
    ).trim();
    if (announced !== "" && isOlderVersion(APP_VERSION, announced)) void forceAppUpdate();
    return reply;
  },
  (error: unknown) => {
    // Only the status counts here: the version header of a failed reply is not read.
    if (axios.isAxiosError(error) && error.response?.status === 426) void forceAppUpdate();
    return Promise.reject(error);
  },
);
