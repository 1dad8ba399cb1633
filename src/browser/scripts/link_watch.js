// Runs in the program's own script world at the creation of every document of a view that watches
// its links, after channel.js. Reports each batch of document changes after which the page's
// links may differ: one whose removed and added elements do not carry the same hrefs in the same
// order, or that gives an href a new value. A clock redrawn every 100 ms, or a list re-rendered
// with the links it had, reports nothing.
(function () {
  let watcher = null;
  let missed = false;

  function report() {
    if (watcher) watcher.linksChanged();
    else missed = true;
  }

  function collectHrefs(node, hrefs) {
    if (node.nodeType !== Node.ELEMENT_NODE) return;
    if (node.hasAttribute('href')) hrefs.push(node.getAttribute('href'));
    for (const element of node.querySelectorAll('[href]')) hrefs.push(element.getAttribute('href'));
  }

  function changesLinks(records) {
    const removed = [];
    const added = [];
    for (const record of records) {
      if (record.type === 'attributes') {
        if (record.oldValue !== record.target.getAttribute('href')) return true;
        continue;
      }
      for (const node of record.removedNodes) collectHrefs(node, removed);
      for (const node of record.addedNodes) collectHrefs(node, added);
    }
    return added.length !== removed.length || added.some((href, i) => href !== removed[i]);
  }

  new MutationObserver(function (records) {
    if (changesLinks(records)) report();
  }).observe(document, {
    childList: true,
    subtree: true,
    attributes: true,
    attributeFilter: ['href'],
    attributeOldValue: true,
  });

  lcWithChannel(function (objects) {
    watcher = objects.linkWatcher;
    if (missed) report();
  });
})();
