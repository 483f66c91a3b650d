import axios, { type AxiosInstance, type InternalAxiosRequestConfig } from "axios";
import { apiHost } from "./apiHost";
import { getToken } from "./tokenStore";

// The settings both shared clients have: the API's base address, cookies also to another
// origin, no time-out, success for 2xx only.
export function createBaseClient(): AxiosInstance {
  return axios.create({
    baseURL: apiHost.api,
    withCredentials: true,
    timeout: 0,
    validateStatus: (status) => status >= 200 && status <= 299,
  });
}

export function attachSessionToken(config: InternalAxiosRequestConfig): InternalAxiosRequestConfig {
  const token = getToken();
  if (token) config.headers.set("session_token", token);
  return config;
}

// The ordinary client shared by the pages. It carries no version header and reacts to no reply.
export const ApiClient: AxiosInstance = createBaseClient();
ApiClient.interceptors.request.use(attachSessionToken);
