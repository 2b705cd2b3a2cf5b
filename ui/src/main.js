import "./style.css";

const status = document.getElementById("status");
const profiles = document.getElementById("profiles");

// The native side answers with the whole state; a failure is the error text itself.
window.tarnwick
  .invoke("load_profiles", {})
  .then((state) => {
    profiles.textContent = `Loaded ${state.profiles.length} profile(s).`;
    status.dataset.state = "ready";
  })
  .catch((error) => {
    profiles.textContent = `Failed to load profiles: ${error}`;
    status.dataset.state = "failed";
  });
