import { Component, type ErrorInfo, type ReactNode } from "react";
import { failureText } from "../screens/failureText";
import { frameTexts as t } from "./texts";

interface State {
  failure: string | null;
}

// Holds a failure while drawing the active screen to that screen: it shows the error text in
// its place, and the frame around it (tabs, console, footer) goes on working. Choosing a tab
// builds a new boundary with its new screen.
export class ScreenBoundary extends Component<{ children: ReactNode }, State> {
  state: State = { failure: null };

  static getDerivedStateFromError(error: unknown): State {
    return { failure: failureText(error) };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error(error, info.componentStack);
  }

  render() {
    if (this.state.failure === null) return this.props.children;
    return (
      <div role="alert" className="sdv-error">
        {t.screenFailed(this.state.failure)}
      </div>
    );
  }
}
