// Runs in the program's own script world at the creation of every document, after channel.js and
// before any script of the page, so its listeners come first on the window. Tells the program when
// the press it armed (window.lcPress) reaches the page, and keeps a press that comes after the
// script clicked instead from the page: the page gets one click either way.
(function () {
  function onInput(event) {
    const press = window.lcPress;
    if (!press || !event.isTrusted) return;
    if (press.state === 'armed') {
      press.state = 'seen';
      lcWithChannel(function (objects) {
        objects.pressReporter.pressSeen(press.token);
      });
    } else if (press.state === 'abandoned') {
      event.stopImmediatePropagation();
      event.preventDefault();
      if (event.type === 'click') press.state = 'dropped';
    }
  }
  for (const kind of ['pointerdown', 'mousedown', 'pointerup', 'mouseup', 'click'])
    window.addEventListener(kind, onInput, true);
})();
