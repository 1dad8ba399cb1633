// Finds the position-th (1-based) element matching selector. With realInput, answers where a
// person would press it: the centre of the part of its box inside the viewport, in viewport CSS
// pixels as "x,y", after scrolling it into view when none of it is in view, and only when that
// point hits the element itself or something inside it; the press is then armed under token for
// press_watch.js. Answers "unpainted" while the page has not painted yet, as the engine drops input
// until then, and reports the first paint to the program. Otherwise clicks it from here and answers
// "clicked". Answers "none" when nothing matches.
(function (selector, position, realInput, token) {
  function visibleCentre(element) {
    const box = element.getBoundingClientRect();
    const viewport = document.documentElement;
    const left = Math.max(box.left, 0);
    const right = Math.min(box.right, viewport.clientWidth || window.innerWidth);
    const top = Math.max(box.top, 0);
    const bottom = Math.min(box.bottom, viewport.clientHeight || window.innerHeight);
    if (right - left < 1 || bottom - top < 1) return null;
    return {x: (left + right) / 2, y: (top + bottom) / 2};
  }

  function pressPoint(element) {
    if (element.getClientRects().length === 0) return null;
    let centre = visibleCentre(element);
    if (!centre) {
      element.scrollIntoView({block: 'center', inline: 'center', behavior: 'instant'});
      centre = visibleCentre(element);
    }
    if (!centre) return null;
    const hit = document.elementFromPoint(centre.x, centre.y);
    if (!hit || !element.contains(hit)) return null;
    return centre.x + ',' + centre.y;
  }

  function reportFirstPaint() {
    new PerformanceObserver(function (entries, observer) {
      observer.disconnect();
      if (typeof lcWithChannel !== 'function') return;
      lcWithChannel(function (objects) {
        objects.pressReporter.painted();
      });
    }).observe({type: 'paint', buffered: true});
  }

  let element;
  try {
    element = document.querySelectorAll(selector)[position - 1];
  } catch (invalidSelector) {
    return 'none';
  }
  if (!element) return 'none';
  if (realInput && performance.getEntriesByType('paint').length === 0) {
    reportFirstPaint();
    return 'unpainted';
  }
  const point = realInput ? pressPoint(element) : null;
  if (point) {
    window.lcPress = {token: token, state: 'armed', element: element};
    return point;
  }
  // A document made without the watch gets none here: the script's click is then the only one.
  if (window.lcScriptClicked) window.lcScriptClicked(element);
  element.click();
  return 'clicked';
})
