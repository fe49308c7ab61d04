// The live view's page: the picture, kept current from the server's stream of changes; the
// mouse turning the camera; the segment tree and attributes; one command at a time.
//
// Frames coalesce: at most one request for a picture is out at a time, and whatever the mouse
// did meanwhile goes out as one camera change when it comes back, so the page never falls
// behind a fast mouse or a script that changes the scene faster than pictures are drawn.
"use strict";

const token = new URLSearchParams(location.search).get("token") || "";

function api(path, params = {}) {
  const query = new URLSearchParams({ ...params, token });
  return `${path}?${query}`;
}

async function postJson(path, body) {
  const response = await fetch(api(path), {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  return response;
}

const view = document.getElementById("view");
const picture = document.getElementById("picture");
const statusLabel = document.getElementById("status");

const state = {
  shown: -1,          // the generation the picture shows
  wanted: -1,         // the newest generation the server has told of
  shownSize: "",      // "WxH" of the picture shown
  busy: false,        // a request for a picture is out
  orbit: [0, 0],      // what the mouse did since the last camera change went out
  pan: [0, 0],
  zoom: 1,
  fit: false,
  url: null,          // the object URL of the picture shown
};

function viewSize() {
  const clamp = (n) => Math.max(1, Math.min(4096, Math.round(n)));
  return [clamp(view.clientWidth), clamp(view.clientHeight)];
}

// The one camera change to send next, taken out of what is pending; null when none is.
function takeCameraChange(width, height) {
  const base = { width, height };
  if (state.fit) {
    state.fit = false;
    state.orbit = [0, 0];
    state.pan = [0, 0];
    state.zoom = 1;
    return { ...base, fit: true };
  }
  if (state.orbit[0] || state.orbit[1]) {
    const orbit = state.orbit;
    state.orbit = [0, 0];
    return { ...base, orbit };
  }
  if (state.pan[0] || state.pan[1]) {
    const pan = state.pan;
    state.pan = [0, 0];
    return { ...base, pan };
  }
  if (state.zoom !== 1) {
    const zoom = Math.max(0.01, Math.min(100, state.zoom));
    state.zoom = 1;
    return { ...base, zoom };
  }
  return null;
}

async function showFrame(response) {
  if (!response.ok) {
    throw new Error(`${response.status} ${await response.text()}`);
  }
  const generation = Number(response.headers.get("X-Lumo-Generation"));
  const blob = await response.blob();
  const url = URL.createObjectURL(blob);
  await new Promise((resolve, reject) => {
    picture.onload = resolve;
    picture.onerror = () => reject(new Error("the picture did not decode"));
    picture.src = url;
  });
  if (state.url) URL.revokeObjectURL(state.url);
  state.url = url;
  state.shown = Math.max(state.shown, generation);
  picture.dataset.generation = String(state.shown);
  picture.dataset.frames = String(Number(picture.dataset.frames || 0) + 1);
}

// Sends the next request when none is out: a pending camera change (answered with its
// picture) or, when the picture is behind the scene or the page's size, a new picture.
async function pump() {
  if (state.busy) return;
  const [width, height] = viewSize();
  const change = takeCameraChange(width, height);
  const size = `${width}x${height}`;
  if (!change && state.shown >= state.wanted && state.shownSize === size) {
    picture.dataset.idle = "true"; // the picture is current and nothing is pending
    return;
  }
  picture.dataset.idle = "false";
  state.busy = true;
  try {
    const response = change
      ? await postJson("/api/camera", change)
      : await fetch(api("/api/frame", { width, height }));
    await showFrame(response);
    state.shownSize = size;
  } catch (error) {
    setStatus("lost", `picture failed: ${error.message}`);
    await new Promise((resolve) => setTimeout(resolve, 1000));
  } finally {
    state.busy = false;
  }
  pump();
}

function setStatus(kind, text) {
  statusLabel.className = `status ${kind}`;
  statusLabel.textContent = text;
}

// -- the stream of changes

let treeTimer = null;

function listen() {
  const events = new EventSource(api("/api/events"));
  events.onopen = () => setStatus("live", "live");
  events.onmessage = (message) => {
    const { generation } = JSON.parse(message.data);
    state.wanted = Math.max(state.wanted, generation);
    pump();
    // The tree changes with the scene; a burst of changes reloads it once.
    clearTimeout(treeTimer);
    treeTimer = setTimeout(loadTree, 250);
  };
  events.onerror = () => setStatus("lost", "reconnecting");
}

// -- the mouse

let drag = null;

view.addEventListener("pointerdown", (event) => {
  if (event.button !== 0) return;
  drag = { x: event.clientX, y: event.clientY };
  view.setPointerCapture(event.pointerId);
  view.classList.add("dragging");
});

view.addEventListener("pointermove", (event) => {
  if (!drag) return;
  const dx = event.clientX - drag.x;
  const dy = event.clientY - drag.y;
  drag = { x: event.clientX, y: event.clientY };
  const pending = event.shiftKey ? state.pan : state.orbit;
  pending[0] += dx;
  pending[1] += dy;
  pump();
});

function endDrag(event) {
  if (!drag) return;
  drag = null;
  view.classList.remove("dragging");
  if (view.hasPointerCapture(event.pointerId)) view.releasePointerCapture(event.pointerId);
}
view.addEventListener("pointerup", endDrag);
view.addEventListener("pointercancel", endDrag);

view.addEventListener("wheel", (event) => {
  event.preventDefault();
  const lines = event.deltaMode === 1 ? 33 : event.deltaMode === 2 ? 400 : 1;
  state.zoom *= Math.exp(event.deltaY * lines * 0.0015);
  pump();
}, { passive: false });

function fit() {
  state.fit = true;
  pump();
}
view.addEventListener("dblclick", fit);
document.getElementById("fit").addEventListener("click", fit);

new ResizeObserver(() => pump()).observe(view);

document.getElementById("save").addEventListener("click", () => {
  if (!state.url) return;
  const link = document.createElement("a");
  link.href = state.url;
  link.download = "lumo-view.png";
  link.click();
});

// -- the segment tree and the selected segment's attributes

let selectedKey = null;

function geometryText(geometry) {
  return Object.entries(geometry).map(([kind, count]) => `${count} ${kind}`).join(", ");
}

function treeList(node) {
  const list = document.createElement("ul");
  const item = document.createElement("li");
  const label = document.createElement("div");
  label.className = "node";
  label.dataset.key = String(node.key);
  if (node.key === selectedKey) label.classList.add("selected");
  const name = document.createElement("span");
  name.textContent = node.name;
  const id = document.createElement("span");
  id.className = "id";
  id.textContent = node.render_id.length ? `[${node.render_id.join(", ")}]` : `key ${node.key}`;
  const geometry = document.createElement("span");
  geometry.className = "geometry";
  geometry.textContent = geometryText(node.geometry);
  label.append(name, id, geometry);
  label.addEventListener("click", () => select(node.key, node.name));
  item.append(label);
  for (const child of node.children) item.append(treeList(child));
  list.append(item);
  return list;
}

async function loadTree() {
  try {
    const response = await fetch(api("/api/tree"));
    const tree = await response.json();
    const box = document.getElementById("tree");
    box.replaceChildren(treeList(tree.root));
    if (tree.cut) {
      const note = document.createElement("p");
      note.className = "note";
      note.textContent = "More segments than shown.";
      box.append(note);
    }
    if (selectedKey !== null) loadAttributes(selectedKey);
  } catch (error) {
    setStatus("lost", `tree failed: ${error.message}`);
  }
}

function select(key, name) {
  selectedKey = key;
  for (const node of document.querySelectorAll(".tree .node")) {
    node.classList.toggle("selected", Number(node.dataset.key) === key);
  }
  document.getElementById("segment-title").textContent = `Attributes of ${name}`;
  loadAttributes(key);
}

const attributeNames = {
  rendering_options: "rendering options",
  heuristics: "heuristics",
  driver_options: "driver options",
  color: "colours",
  visibility: "visibility",
  line_weight: "line weight",
};

async function loadAttributes(key) {
  const body = document.querySelector("#attributes tbody");
  const response = await fetch(api("/api/segment", { key }));
  if (!response.ok) {
    body.replaceChildren();
    return;
  }
  const { attributes } = await response.json();
  const rows = Object.entries(attributes).map(([name, value]) => {
    const row = document.createElement("tr");
    const label = document.createElement("td");
    label.textContent = attributeNames[name] || name;
    const text = document.createElement("td");
    text.textContent = value === null || value === "" ? "(none)" : String(value);
    row.append(label, text);
    return row;
  });
  body.replaceChildren(...rows);
}

// -- one command at a time

document.getElementById("command-form").addEventListener("submit", async (event) => {
  event.preventDefault();
  const input = document.getElementById("command");
  const output = document.getElementById("command-output");
  output.className = "";
  output.textContent = "running";
  try {
    const response = await postJson("/api/run", { command: input.value });
    const answer = await response.json();
    const lines = [];
    if ("error" in answer) {
      lines.push(answer.call ? `${answer.call} failed: ${answer.error}` : answer.error);
    } else {
      lines.push(`${answer.call} -> ${answer.result}`);
    }
    lines.push(...(answer.display || []));
    output.className = "error" in answer ? "failed" : "";
    output.textContent = lines.join("\n");
    output.dataset.done = String(Number(output.dataset.done || 0) + 1);
  } catch (error) {
    output.className = "failed";
    output.textContent = `the command did not reach the session: ${error.message}`;
  }
});

listen();
loadTree();
pump();
