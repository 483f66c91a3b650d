import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./index.css";
import logo from "./logo.svg";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <main className="flex min-h-screen items-center justify-center gap-3">
      <img src={logo} alt="" width={32} height={32} />
      <h1 className="text-xl font-semibold">Korvane</h1>
    </main>
  </StrictMode>,
);
