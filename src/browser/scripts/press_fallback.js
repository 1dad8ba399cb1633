// The press armed under token has not been reported: when it has not reached the page by now, it
// never will (press_watch.js keeps it from the page), and the element is clicked from here.
// Answers "clicked", "seen" when the press did reach the page, "gone" when this document is not
// the one pressed (the press led elsewhere, or a newer press took over), "none" when nothing
// matches any more.
(function (selector, position, token) {
  const press = window.lcPress;
  if (!press || press.token !== token) return 'gone';
  if (press.state !== 'armed') return 'seen';
  press.state = 'abandoned';
  let element;
  try {
    element = document.querySelectorAll(selector)[position - 1];
  } catch (invalidSelector) {
    return 'none';
  }
  if (!element) return 'none';
  if (window.lcScriptClicked) window.lcScriptClicked(element);
  element.click();
  return 'clicked';
})
