import "./style.css";

const status = document.getElementById("status");
const profiles = document.getElementById("profiles");

// An event sent by the page comes back to its own listener through the native side.
async function eventRoundTrip() {
  let unlisten;
  const received = new Promise((resolve) => {
    unlisten = window.tarnwick.listen("tarnwick-alive", (event) => resolve(event.payload));
  });
  await unlisten;
  await window.tarnwick.invoke("plugin:event|emit", { event: "tarnwick-alive", payload: 1 });
  const payload = await received;
  (await unlisten)();
  if (payload !== 1) throw new Error(`the event carried ${payload}`);
}

async function start() {
  try {
    // The native side answers with the whole state; a failure is the error text itself.
    const state = await window.tarnwick.invoke("load_profiles", {});
    profiles.textContent = `Loaded ${state.profiles.length} profile(s).`;
    await eventRoundTrip();
    status.dataset.state = "ready";
  } catch (error) {
    profiles.textContent = `Failed: ${error}`;
    status.dataset.state = "failed";
  }
}

start();
