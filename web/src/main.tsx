import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./index.css";
import { bootPage } from "../shell/boot";
import { ModeSwitch } from "../shell/ModeSwitch";

bootPage();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <ModeSwitch />
  </StrictMode>,
);
