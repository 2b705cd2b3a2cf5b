// The program's version from config/app.json, put in by the page build.
declare const __APP_VERSION__: string;
