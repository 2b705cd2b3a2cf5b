import type { Plugin } from "vite";

export declare const MARKS_FAMILY: string;
export declare function pageMarksPlugin(): Plugin;
