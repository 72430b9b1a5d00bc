/*
 * Supplies the JavaScript that writes a loaded document out as text. Its walk keeps two stacks in
 * step, the open elements and their upper-case names: going down pushes on both, and running out
 * of siblings pops both, writes the end tag and goes on with the popped element's next sibling.
 * For a TEMPLATE the children come from its content, but the element itself is stacked, so the
 * walk returns to the right place. The innermost name decides whether text is escaped.
 */
#include "gui/PageSerialiser.h"

namespace veltrane {

namespace {

// Iterative, so that a deeply nested page cannot exhaust the script's stack.
constexpr char kScript[] = R"JS((function () {
  'use strict';
  var root = document.documentElement;
  if (!root) return null;
  var VOID = {AREA: 1, BASE: 1, BASEFONT: 1, BGSOUND: 1, BR: 1, COL: 1, EMBED: 1, FRAME: 1, HR: 1, IMG: 1,
              INPUT: 1, KEYGEN: 1, LINK: 1, META: 1, PARAM: 1, SOURCE: 1, TRACK: 1, WBR: 1};
  var RAW = {SCRIPT: 1, STYLE: 1, XMP: 1, IFRAME: 1, NOEMBED: 1, NOFRAMES: 1, PLAINTEXT: 1, NOSCRIPT: 1};
  var BARE = /^[A-Za-z0-9_.\-]+$/;
  function escapeText(s) {
    return s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/\u00a0/g, '&nbsp;');
  }
  function value(v) {
    return BARE.test(v) ? v : '"' + v.replace(/&/g, '&amp;').replace(/"/g, '&quot;') + '"';
  }
  var out = [];
  var open = [];      // elements whose children are being written, innermost last
  var names = [];     // their upper-case names
  var node = root.firstChild;
  for (;;) {
    if (!node) {
      if (!open.length) break;
      out.push('</', names.pop(), '>');
      node = open.pop().nextSibling;
      continue;
    }
    switch (node.nodeType) {
    case 1: {
      var name = node.tagName.toUpperCase();
      out.push('<', name);
      var attrs = node.attributes;
      for (var i = 0; i < attrs.length; i++) out.push(' ', attrs[i].name, '=', value(attrs[i].value));
      out.push('>');
      if (!VOID[name]) {
        var holder = (name === 'TEMPLATE' && node.content) ? node.content : node;
        open.push(node);
        names.push(name);
        node = holder.firstChild;
        continue;
      }
      break;
    }
    case 3:
    case 4:
      out.push(names.length && RAW[names[names.length - 1]] ? node.data : escapeText(node.data));
      break;
    case 8:
      out.push('<!--', node.data, '-->');
      break;
    case 7:
      out.push('<?', node.target, ' ', node.data, '>');
      break;
    }
    node = node.nextSibling;
  }
  return out.join('');
})())JS";

} // namespace

const QString& PageSerialiserScript() {
    // Converted once, on the first call, and kept until the program exits, so callers may hold on
    // to the reference.
    static const QString script = QString::fromUtf8(kScript);
    return script;
}

} // namespace veltrane
