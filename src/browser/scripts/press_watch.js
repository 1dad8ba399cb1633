// Runs in the program's own script world at the creation of every document, before any script of
// the page, so its capture listeners on the window come before the page's own. The page gets one
// click of the program's per press that press_point.js armed (window.lcPress): the press once it
// arrives, or the script's click instead, never both. Tells the program when the press reaches the
// armed element, keeps a press that comes after the script clicked from the page, and keeps every
// later press of real input from an element the program clicked, so no second click reaches it.
// Input that lands elsewhere (a layer the page showed over the element after the press point was
// taken, or a person's click) is no press of the element: the element is then still unclicked.
(function () {
  if (window.lcPressWatch) return;
  const clicked = new WeakSet();

  function report(token) {
    if (typeof lcWithChannel !== 'function') return;
    lcWithChannel(function (objects) {
      objects.pressReporter.pressSeen(token);
    });
  }

  function drop(event) {
    event.stopImmediatePropagation();
    event.preventDefault();
  }

  function onInput(event) {
    const press = window.lcPress;
    if (!event.isTrusted || !press) return;
    const onElement = press.element.contains(event.target);
    if (press.state === 'armed' && onElement) {
      press.state = 'seen';
      report(press.token);
    }
    if (press.state === 'seen' && onElement) {
      // The press does not move the keyboard focus: a focused claim button would be clicked again
      // by every Enter (or, on a button, Space) that reaches the page.
      if (event.type === 'mousedown') event.preventDefault();
      if (event.type === 'click') {
        press.state = 'clicked';
        clicked.add(press.element);
      }
      return;
    }
    if (press.state === 'abandoned') {
      drop(event);
      if (event.type === 'click') press.state = 'dropped';
      return;
    }
    for (let node = event.target; node; node = node.parentNode) {
      if (clicked.has(node)) return drop(event);
    }
  }

  for (const kind of ['pointerdown', 'mousedown', 'pointerup', 'mouseup', 'click'])
    window.addEventListener(kind, onInput, true);

  // The element the script clicked instead of a press.
  window.lcScriptClicked = function (element) {
    clicked.add(element);
  };
  window.lcPressWatch = true;
})();
