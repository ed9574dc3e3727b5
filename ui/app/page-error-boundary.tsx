import { Component, type ErrorInfo, type ReactNode } from "react";
import { TriangleAlert } from "lucide-react";
import { Button } from "../components/button";
import { GlassCard } from "../components/glass-card";

interface BoundaryProps {
  children: ReactNode;
  /** What to draw in place of the failed part; `reset` draws the children again. */
  fallback: (error: Error, reset: () => void) => ReactNode;
}

/** Keeps a failure inside one part of the frame: the rest of the window goes on. */
export class ErrorBoundary extends Component<BoundaryProps, { error: Error | null }> {
  state: { error: Error | null } = { error: null };

  static getDerivedStateFromError(thrown: unknown) {
    return { error: thrown instanceof Error ? thrown : new Error(String(thrown)) };
  }

  componentDidCatch(error: Error, info: ErrorInfo) {
    console.error("A part of the window failed to draw:", error, info.componentStack);
  }

  reset = () => this.setState({ error: null });

  render() {
    return this.state.error
      ? this.props.fallback(this.state.error, this.reset)
      : this.props.children;
  }
}

/** The page area's fallback: what happened and the way back to the Dashboard. */
export function PageFailure({ error, onBack }: { error: Error; onBack: () => void }) {
  return (
    <GlassCard role="alert" className="mx-auto mt-8 max-w-lg space-y-3 text-center">
      <TriangleAlert className="mx-auto size-6 text-warning" />
      <h1 className="text-lg font-semibold">This page couldn't be shown.</h1>
      <p className="text-sm text-muted-foreground">
        Something went wrong while drawing it: {error.message || "an unknown error"}. Your profiles,
        settings and the running presence are untouched.
      </p>
      <Button onClick={onBack}>Back to Dashboard</Button>
    </GlassCard>
  );
}
