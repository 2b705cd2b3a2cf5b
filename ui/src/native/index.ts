export * from "./bridge";
export * from "./dialogs";
export * from "./http";
export * from "./records";
