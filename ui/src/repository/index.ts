export { fieldText } from "./fieldText";
export { formatSize } from "./formatSize";
export {
  ModNotFoundError,
  RepositoryClient,
  type ModEntry,
  type UploadResult,
} from "./RepositoryClient";
