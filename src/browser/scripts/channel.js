// Runs in the program's own script world at the creation of every document, after qwebchannel.js:
// one channel to the program for the scripts of that world, which reach it through lcWithChannel.
(function () {
  const waiting = [];
  let objects = null;

  window.lcWithChannel = function (use) {
    if (objects) use(objects);
    else waiting.push(use);
  };

  new QWebChannel(qt.webChannelTransport, function (channel) {
    objects = channel.objects;
    for (const use of waiting.splice(0)) use(objects);
  });
})();
