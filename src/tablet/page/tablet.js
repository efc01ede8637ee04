// The tablet page: one question at a time; each answer is sent as it is given and sent again until the
// computer has it, so a dropped connection or a reload loses nothing.
"use strict";

(function () {
  const base = window.location.pathname.replace(/\/+$/, "");
  const store = window.sessionStorage;
  const pendingKey = "kesto-pending";
  const positionKey = "kesto-position";
  const largeKey = "kesto-large";
  const letters = ["A", "B", "C", "D", "E", "F", "G"];

  let state = null;          // what the computer sent: items, conditions, captions
  let position = 0;
  let pending = readPending(); // answers and moves not yet acknowledged, oldest first
  let sending = false;
  let closed = false;

  const $ = (id) => document.getElementById(id);

  function readPending() {
    try {
      const list = JSON.parse(store.getItem(pendingKey) || "[]");
      return Array.isArray(list) ? list : [];
    } catch (e) {
      return [];
    }
  }

  function savePending() {
    store.setItem(pendingKey, JSON.stringify(pending));
  }

  function setConnection(text, lost) {
    const line = $("connection");
    line.textContent = text;
    line.classList.toggle("lost", lost);
  }

  function showOnly(id) {
    for (const section of ["loading", "question", "finished", "closed"]) $(section).hidden = section !== id;
  }

  function close() {
    closed = true;
    pending = [];
    store.removeItem(pendingKey);
    showOnly("closed");
    setConnection("", false);
  }

  // Sends the queue in order, one request at a time; a failure is tried again shortly.
  async function flush() {
    if (sending || closed) return;
    sending = true;
    try {
      while (pending.length > 0) {
        const next = pending[0];
        let response;
        try {
          response = await fetch(base + "/" + next.kind, {
            method: "POST",
            headers: { "Content-Type": "application/json" },
            body: JSON.stringify(next.body),
            credentials: "same-origin",
            cache: "no-store",
          });
        } catch (e) {
          setConnection("No connection. Your answers are kept and will be sent when it is back.", true);
          window.setTimeout(flush, 2000);
          return;
        }
        if (response.status === 403 || response.status === 404) {
          close();
          return;
        }
        if (!response.ok && response.status >= 500) {
          setConnection("Your answer was not saved yet. Trying again\u2026", true);
          window.setTimeout(flush, 2000);
          return;
        }
        // By identity: while this one was on its way, a newer move may have replaced older ones.
        pending = pending.filter((p) => p !== next);
        savePending();
        if (next.kind === "finish") {
          if (response.ok) {
            store.removeItem(positionKey);
            showOnly("finished");
            closed = true;
            return;
          }
          // The computer misses an answer (given elsewhere, or lost): show the first one missing.
          await reloadState();
        }
        setConnection("", false);
      }
    } finally {
      sending = false;
    }
  }

  function queue(kind, body) {
    if (kind === "at") pending = pending.filter((p) => p.kind !== "at");
    if (kind === "answer")
      pending = pending.filter(
        (p) => !(p.kind === "answer" && p.body.position === body.position && p.body.condition === body.condition)
      );
    pending.push({ kind, body });
    savePending();
    flush();
  }

  function answerOf(condition) {
    return state.items[position].answers[condition];
  }

  function isAnswered() {
    return state.conditions.every((c) => answerOf(c.index) !== null);
  }

  function render() {
    const item = state.items[position];
    // On a small screen the instruction is shown with the first item only, so the question is in view.
    $("instruction").classList.toggle("later", position > 0);
    $("item-number").textContent = item.number + ".";
    $("item-wording").textContent = item.wording;
    const box = $("conditions");
    box.replaceChildren();
    for (const condition of state.conditions) {
      const fieldset = document.createElement("fieldset");
      const legend = document.createElement("legend");
      legend.textContent = condition.label;
      fieldset.append(legend);
      state.captions.forEach((caption, j) => {
        const label = document.createElement("label");
        label.className = "answer";
        const input = document.createElement("input");
        input.type = "radio";
        input.name = "condition-" + condition.index;
        input.value = letters[j];
        input.checked = answerOf(condition.index) === letters[j];
        input.addEventListener("change", () => choose(condition.index, letters[j]));
        const text = document.createElement("span");
        text.textContent = caption;
        label.append(input, text);
        fieldset.append(label);
      });
      box.append(fieldset);
    }
    $("previous").disabled = position === 0;
    updateNext();
    store.setItem(positionKey, String(position));
  }

  function updateNext() {
    const ready = isAnswered();
    $("next").disabled = !ready;
    $("next").textContent = position === state.items.length - 1 ? "Finish" : "Next";
    $("hint").textContent = ready
      ? ""
      : state.conditions.length > 1
        ? "Please choose one answer in each box."
        : "Please choose one answer.";
  }

  function choose(condition, letter) {
    state.items[position].answers[condition] = letter;
    queue("answer", { position, condition, letter });
    updateNext();
  }

  function move(to) {
    position = to;
    queue("at", { position });
    render();
    $("item-heading").scrollIntoView({ block: "start" });
    $("item-heading").focus({ preventScroll: true });
  }

  function next() {
    if (!isAnswered()) return;
    if (position < state.items.length - 1) move(position + 1);
    else queue("finish", {});
  }

  function applyLarge(on) {
    document.documentElement.classList.toggle("large", on);
    $("larger").setAttribute("aria-pressed", on ? "true" : "false");
    store.setItem(largeKey, on ? "1" : "0");
  }

  // Answers still waiting in this browser are newer than what the computer has.
  function mergePending() {
    for (const p of pending)
      if (p.kind === "answer" && state.items[p.body.position]) state.items[p.body.position].answers[p.body.condition] = p.body.letter;
  }

  async function reloadState() {
    const response = await fetch(base + "/state", { credentials: "same-origin", cache: "no-store" });
    if (!response.ok) return;
    const data = await response.json();
    if (data.finished) return;
    state = data;
    mergePending();
    const missing = state.items.findIndex((item, p) => {
      position = p;
      return !isAnswered();
    });
    position = missing >= 0 ? missing : state.items.length - 1;
    render();
    $("hint").textContent = "Please answer this question too.";
  }

  async function load() {
    let response;
    try {
      response = await fetch(base + "/state", { credentials: "same-origin", cache: "no-store" });
    } catch (e) {
      setConnection("No connection yet. Trying again\u2026", true);
      window.setTimeout(load, 2000);
      return;
    }
    if (!response.ok) {
      close();
      return;
    }
    const data = await response.json();
    if (data.finished) {
      showOnly("finished");
      closed = true;
      return;
    }
    state = data;
    mergePending();
    document.title = "Hearing questionnaire";
    $("form-title").textContent = state.title;
    $("instruction").textContent = state.instruction;
    if (state.firstName) {
      $("greeting").textContent = "Hello, " + state.firstName;
      $("greeting").hidden = false;
    }
    const kept = Number.parseInt(store.getItem(positionKey) || "", 10);
    position = Number.isInteger(kept) && kept >= 0 && kept < state.items.length ? kept : state.position;
    showOnly("question");
    render();
    flush();
    window.setInterval(heartbeat, 10000);
  }

  // Tells the computer the tablet is still there, and finds out when the session was ended.
  async function heartbeat() {
    if (closed) return;
    if (pending.length > 0) {
      flush();
      return;
    }
    try {
      const response = await fetch(base + "/state", { credentials: "same-origin", cache: "no-store" });
      if (response.status === 403 || response.status === 404) close();
      else setConnection("", false);
    } catch (e) {
      setConnection("No connection. Your answers are kept and will be sent when it is back.", true);
    }
  }

  document.addEventListener("DOMContentLoaded", () => {
    $("item-heading").tabIndex = -1;
    $("larger").addEventListener("click", () => applyLarge($("larger").getAttribute("aria-pressed") !== "true"));
    $("previous").addEventListener("click", () => {
      if (position > 0) move(position - 1);
    });
    $("next").addEventListener("click", next);
    applyLarge(store.getItem(largeKey) === "1");
    window.addEventListener("online", flush);
    load();
  });
})();
