/*
 * Shows and edits one HTML document in a web engine page, with a cached copy of the page's state
 * that answers toolbar queries and the dirty flag without a round trip. A load goes through a
 * temporary file and then a settling phase that puts the script in; polling starts after that.
 * Scripts are either posted, which does not wait, or called, which runs a nested event loop until
 * the answer comes; both bring a state report to takeState. No wait may begin inside an answer, so
 * notices whose receivers may use the page are queued.
 */
#include "WebEngineHtmlEditControl.h"

#include "AppMessageBox.h"
#include "Errors.h"
#include "EventWait.h"
#include "HtmlEditCommands.h"
#include "MimeFiles.h"
#include "Paths.h"
#include "TextQt.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPageSize>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTemporaryFile>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

namespace orv::htmledit {

namespace {

// Our script in the page's isolated world: the listeners behind the dirty flag and the change
// count, and the operations the control calls. The page's own scripts cannot see or call it, but the
// document it edits is a received mail's, and named access reaches this world too: an element's id
// or name and a frame's name are properties of the window, and a form's controls replace the form's
// own properties (an input named "parentNode" is what form.parentNode gives; the document does the
// same with a picture, form or frame named "body", at least in the page's own world). So the
// script's state is an own property of this world's global object, which named access never shadows
// nor replaces, and the script reads the document only through the built-in accessors taken from
// the prototypes below. Text nodes, ranges, selections and computed styles have no named properties
// and are read as they are.
const QString prelude = QStringLiteral(R"JS(
(function () {
  if (Object.hasOwn(globalThis, '__orv')) return;
  // take(Node.prototype, ['parentNode']).parentNode(n) is what n.parentNode is for any node.
  const take = function (proto, names) {
    const out = {};
    for (const name of names) {
      const d = Object.getOwnPropertyDescriptor(proto, name), f = d.get || d.value;
      out[name] = function (self, ...args) { return f.apply(self, args); };
    }
    return out;
  };
  const N = take(Node.prototype, ['nodeName', 'nodeType', 'parentNode', 'parentElement', 'firstChild', 'lastChild',
    'nextSibling', 'childNodes', 'textContent', 'contains', 'cloneNode', 'appendChild', 'isEqualNode']);
  const E = take(Element.prototype, ['outerHTML', 'innerHTML', 'children', 'getAttribute', 'setAttribute',
    'removeAttribute', 'closest', 'querySelector', 'querySelectorAll', 'replaceWith']);
  const H = take(HTMLElement.prototype, ['isContentEditable', 'innerText']);
  const D = take(Document.prototype, ['body', 'head', 'documentElement', 'images', 'compatMode', 'createRange',
    'createElement', 'createTreeWalker', 'createTextNode', 'createDocumentFragment', 'importNode', 'execCommand',
    'queryCommandState', 'queryCommandEnabled', 'queryCommandValue', 'elementFromPoint']);
  const listen = take(EventTarget.prototype, ['addEventListener']).addEventListener;
  const setInnerHtml = Object.getOwnPropertyDescriptor(Element.prototype, 'innerHTML').set;
  const setContentEditable = Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'contentEditable').set;
  const doc = document;

  const o = { dirty: false, changes: 0, known: new WeakSet(), pending: [] };
  Object.defineProperty(globalThis, '__orv', { value: o });
  for (const img of D.images(doc)) o.known.add(img);
  o.touch = function () { o.dirty = true; o.changes++; };
  listen(doc, 'input', o.touch, true);
  listen(doc, 'selectionchange', function () { o.changes++; }, true);
  o.body = function () { return D.body(doc) || D.documentElement(doc); };
  o.isElement = function (n) { return !!n && N.nodeType(n) === 1; };
  // A picture clicked while editing is selected whole, so that its properties can be changed.
  listen(doc, 'mousedown', function (e) {
    const t = e.target;
    if (H.isContentEditable(o.body()) && o.isElement(t) && N.nodeName(t) === 'IMG') {
      const r = D.createRange(doc); r.selectNode(t); o.select(r); e.preventDefault();
    }
  }, true);
  // The link under a right-click (or the menu key), its href attribute as the page holds it: told
  // before the page asks for its menu, so that the menu asks the page nothing.
  listen(doc, 'contextmenu', function (e) {
    const a = o.isElement(e.target) ? E.closest(e.target, 'a[href], area[href]') : null;
    console.log('\x01menuLink\x01' + (a ? E.getAttribute(a, 'href') : ''));
  }, true);
  o.range = function () { const s = getSelection(); return s && s.rangeCount ? s.getRangeAt(0) : null; };
  o.select = function (r) { const s = getSelection(); s.removeAllRanges(); s.addRange(r); };
  o.inBody = function () {
    const r = o.range(), b = o.body();
    if (r && N.contains(b, r.commonAncestorContainer)) return r;
    const n = D.createRange(doc); n.selectNodeContents(b); n.collapse(false); o.select(n); return n;
  };
  o.rangeHtml = function () {
    const r = o.range(); if (!r) return '';
    const d = D.createElement(doc, 'div'); N.appendChild(d, r.cloneContents()); return E.innerHTML(d);
  };
  o.control = function () {
    const r = o.range();
    if (!r || r.startContainer !== r.endContainer || r.endOffset - r.startOffset !== 1) return null;
    const n = N.childNodes(r.startContainer)[r.startOffset];
    return o.isElement(n) && /^(IMG|TABLE|HR|INPUT|BUTTON|SELECT|TEXTAREA|OBJECT|EMBED|IFRAME)$/.test(N.nodeName(n)) ? n : null;
  };
  o.selElement = function () {
    const c = o.control(); if (c) return c;
    const r = o.range(); if (!r) return null;
    let n = r.commonAncestorContainer; if (!o.isElement(n)) n = N.parentElement(n); return n;
  };
  o.html = function (e) { return o.isElement(e) ? E.outerHTML(e) : ''; };
  o.parentHtml = function (e) { const p = o.isElement(e) ? N.parentElement(e) : null; return p ? E.outerHTML(p) : ''; };
  o.elementAt = function (x, y) { return D.elementFromPoint(doc, x, y); };
  // A whole document (a message's HTML) pasted: what its head holds goes into this document's head,
  // which keeps one title, and its body's content is what goes in at the selection. Parsed as a
  // fragment of the body, its title and meta elements would land in the body, which is invalid.
  o.documentContent = function (html) {
    if (!/<(!doctype|html[\s>]|head[\s>]|body[\s>])/i.test(html)) return null;
    const d = new DOMParser().parseFromString(html, 'text/html'), head = D.head(doc);
    for (const n of Array.from(E.children(D.head(d)))) {
      if (N.nodeName(n) === 'SCRIPT' || (N.nodeName(n) === 'TITLE' && E.querySelector(head, 'title'))) continue;
      if (Array.from(E.children(head)).some(function (e) { return N.isEqualNode(e, n); })) continue;
      N.appendChild(head, D.importNode(doc, n, true));
    }
    const f = D.createDocumentFragment(doc);
    for (const n of Array.from(N.childNodes(D.body(d)))) N.appendChild(f, D.importNode(doc, n, true));
    return f;
  };
  // The HTML goes in as written: the page's own insertHTML would drop spans and blanks.
  o.paste = function (html) {
    const r = o.inBody();
    if (html === '' && H.isContentEditable(o.body()) && (r.collapsed || D.execCommand(doc, 'delete'))) {
      o.touch(); return;
    }
    r.deleteContents();
    if (html !== '') {
      const f = o.documentContent(html) || r.createContextualFragment(html), last = N.lastChild(f);
      r.insertNode(f); if (last) r.setStartAfter(last);
    }
    r.collapse(true); o.select(r); o.touch();
  };
  o.find = function (text, matchCase) {
    if (text === '') return false;
    const w = D.createTreeWalker(doc, o.body(), NodeFilter.SHOW_TEXT, { acceptNode: function (n) {
      return /^(SCRIPT|STYLE)$/.test(N.nodeName(N.parentNode(n))) ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_ACCEPT; } });
    const nodes = []; let all = '';
    for (let n = w.nextNode(); n; n = w.nextNode()) { nodes.push([n, all.length]); all += n.data; }
    const hay = matchCase ? all : all.toLowerCase(), needle = matchCase ? text : text.toLowerCase();
    let from = 0; const r = o.range();
    if (r) for (const [n, at] of nodes) if (n === r.endContainer) { from = at + r.endOffset; break; }
    let i = hay.indexOf(needle, from); if (i < 0) i = hay.indexOf(needle);
    if (i < 0) return false;
    const locate = function (k, isEnd) {
      for (const [n, at] of nodes) {
        const len = n.data.length;
        if (isEnd ? (k > at && k <= at + len) : (k >= at && k < at + len)) return [n, k - at];
      }
      return null;
    };
    const s = locate(i, false), e = locate(i + needle.length, true);
    const f = D.createRange(doc); f.setStart(s[0], s[1]); f.setEnd(e[0], e[1]); o.select(f);
    return true;
  };
  // The selection set again once the page has the keyboard: one made while the page had no focus
  // (the window not shown yet) does not take typed keys, and without one an editable body takes
  // none at all: the caret then goes to the end of the body.
  o.refocus = function () {
    const r = o.range();
    if (r && N.contains(o.body(), r.commonAncestorContainer)) o.select(r.cloneRange());
    else if (H.isContentEditable(o.body())) o.inBody();
  };
  listen(window, 'focus', o.refocus, true);
  o.caretToStart = function () { const r = D.createRange(doc); r.setStart(o.body(), 0); r.collapse(true); o.select(r); };
  o.hasNewImages = function () {
    for (const img of D.images(doc)) if (!o.known.has(img) && /^data:/i.test(E.getAttribute(img, 'src') || '')) return true;
    return false;
  };
  o.newImages = function () {
    const out = [];
    for (const img of D.images(doc)) {
      if (o.known.has(img)) continue;
      o.known.add(img);
      const src = E.getAttribute(img, 'src') || '';
      if (/^data:/i.test(src)) { o.pending.push(img); out.push([o.pending.length - 1, src]); }
    }
    return out;
  };
  o.repoint = function (i, url) { const img = o.pending[i]; if (img) E.setAttribute(img, 'src', url); };
  o.state = function (c) { try { return D.queryCommandState(doc, c); } catch (e) { return false; } };
  o.enabled = function (c) { try { return D.queryCommandEnabled(doc, c); } catch (e) { return false; } };
  o.value = function (c) { try { return String(D.queryCommandValue(doc, c)); } catch (e) { return ''; } };
  o.exec = function (c, v) {
    if (c !== 'selectAll') o.inBody();
    const ok = D.execCommand(doc, c, false, v); if (ok && c !== 'selectAll') o.touch(); return ok;
  };
  o.hasSelection = function () { const r = o.range(); return !!r && !r.collapsed; };
  o.link = function () {
    let e = o.selElement(); while (e && N.nodeName(e) !== 'A') e = N.parentElement(e);
    return e ? E.getAttribute(e, 'href') || '' : '';
  };
  o.setEditable = function (on) { setContentEditable.call(o.body(), on ? 'true' : 'false'); };
  o.bodyHtml = function () { return E.innerHTML(o.body()); };
  o.setBodyHtml = function (html) { setInnerHtml.call(o.body(), html); o.touch(); };
  o.bodyAttribute = function (name) { return E.getAttribute(o.body(), name) || ''; };
  o.setBodyAttribute = function (name, value) { E.setAttribute(o.body(), name, value); o.touch(); };
  o.background = function () { return o.bodyAttribute('bgcolor') || getComputedStyle(o.body()).backgroundColor; };
  // The body's text line for line as the page shows it. The inner text counts a break that ends
  // the last line of its block once more than the page shows it (an empty line typed between two
  // lines comes out as two): such breaks stand in as a character the body does not hold while the
  // inner text is read, and that character is then left out. The document and the user's
  // selection are given back as they were.
  o.block = function (e) { const d = getComputedStyle(e).display; return d !== 'contents' && !d.startsWith('inline'); };
  // What follows on the line from `n` on: 0 nothing shown, 1 something shown, 2 the line ends.
  o.onLine = function (n) {
    if (N.nodeType(n) === 3) {
      if (/[^ \t\n\r\f]/.test(n.data)) return 1;
      return n.data !== '' && /^(pre|break)/.test(getComputedStyle(N.parentElement(n)).whiteSpace) ? 1 : 0;
    }
    if (N.nodeType(n) !== 1) return 0;
    const cs = getComputedStyle(n);
    if (cs.display === 'none') return 0;
    if (o.block(n)) return 2;
    if (cs.display !== 'inline' && cs.display !== 'contents') return 1;
    if (/^(BR|IMG|INPUT|BUTTON|SELECT|TEXTAREA|OBJECT|EMBED|IFRAME|VIDEO|CANVAS|SVG|svg)$/.test(N.nodeName(n))) return 1;
    for (let c = N.firstChild(n); c; c = N.nextSibling(c)) { const r = o.onLine(c); if (r) return r; }
    return 0;
  };
  o.endsBlock = function (br) {
    const b = o.body();
    for (let n = br; n && n !== b; n = N.parentNode(n)) {
      if (n !== br && N.nodeType(n) === 1 && o.block(n)) return true;
      for (let s = N.nextSibling(n); s; s = N.nextSibling(s)) { const r = o.onLine(s); if (r) return r === 2; }
    }
    return true;
  };
  o.shownText = function () {
    const b = o.body(), brs = Array.from(E.querySelectorAll(b, 'br')).filter(o.endsBlock);
    if (!brs.length) return H.innerText(b);
    const all = N.textContent(b); let code = 0xE000;
    while (all.indexOf(String.fromCharCode(code)) >= 0) code++;
    const mark = String.fromCharCode(code), s = getSelection();
    const kept = s && s.rangeCount ? [s.anchorNode, s.anchorOffset, s.focusNode, s.focusOffset] : null;
    const marks = brs.map(function (br) { const t = D.createTextNode(doc, mark); E.replaceWith(br, t); return t; });
    let text;
    try { text = H.innerText(b); } finally {
      marks.forEach(function (t, i) { t.replaceWith(brs[i]); });
      if (kept) s.setBaseAndExtent(kept[0], kept[1], kept[2], kept[3]);
    }
    // A blank before such a break ended its line and showed nothing; now it stands before the mark.
    return text.split(new RegExp(' *' + mark)).join('');
  };
  // What the toolbars and menus show, sent with every answer and on every poll.
  o.names = ['bold', 'italic', 'underline', 'insertOrderedList', 'insertUnorderedList', 'justifyLeft',
             'justifyCenter', 'justifyRight', 'indent', 'outdent', 'foreColor', 'fontName', 'fontSize',
             'formatBlock', 'undo', 'redo', 'selectAll', 'unlink', 'createLink'];
  o.snap = function () {
    const enabled = {}, latched = {};
    for (const c of o.names) { enabled[c] = o.enabled(c); latched[c] = o.state(c); }
    return { changes: o.changes, dirty: o.dirty, selection: o.hasSelection(), control: !!o.control(),
             images: o.hasNewImages(), enabled: enabled, latched: latched, link: o.link(),
             values: { foreColor: o.value('foreColor'), fontName: o.value('fontName'),
                       fontSize: o.value('fontSize'), formatBlock: o.value('formatBlock') } };
  };
  // The document as written, without the editing switch this control puts on the BODY: the
  // editor stores it as the message. A page shown in standards mode says so with its doctype, so
  // that a reader shows it the same way.
  o.docHtml = function () {
    const d = N.cloneNode(D.documentElement(doc), true), b = E.querySelector(d, 'body');
    if (b) E.removeAttribute(b, 'contenteditable');
    return (D.compatMode(doc) === 'CSS1Compat' ? '<!DOCTYPE html>\r\n' : '') + E.outerHTML(d);
  };
})();
)JS");

// How our script starts its report of a right-click; the engine's own messages never start so.
const QString menuLinkMark = QStringLiteral(u"\u0001menuLink\u0001");

// An expression of ours run with the page's state report: [value, report], or null when our script's
// state is not in the page. `__orv` in the expression is that state, whatever the document names so.
QString withStateReport(const QString& expression)
{
    // The expression stands in parentheses, so it must be a single expression; several steps are
    // joined with commas, as settleLoad does. It is evaluated before snap(), so the report already
    // shows what the expression changed.
    return QStringLiteral("(function () { const own = Object.getOwnPropertyDescriptor(globalThis, '__orv');"
                          " if (!own) return null; const __orv = own.value;"
                          " const r = (%1); return [r, __orv.snap()]; })()")
        .arg(expression);
}

// Whether `answer` is what withStateReport gives when our script ran the expression: a value and the
// report of its state. A page without our state, or whose answer ran into an error, gives none.
bool isScriptAnswer(const QVariant& answer)
{
    // A null answer gives an empty list and fails the size test. The value itself may be null or
    // false and still counts: [false, {...}] is an answer, while null alone is not.
    const QVariantList pair = answer.toList();
    return pair.size() == 2 && pair[1].typeId() == QMetaType::QVariantMap;
}

// The editing commands that are the page's own, by identifier.
QString pageCommand(int command)
{
    switch (command) {
    case cmdBold: return QStringLiteral("bold");
    case cmdIndent: return QStringLiteral("indent");
    case cmdItalic: return QStringLiteral("italic");
    case cmdJustifyCenter: return QStringLiteral("justifyCenter");
    case cmdJustifyLeft: return QStringLiteral("justifyLeft");
    case cmdJustifyRight: return QStringLiteral("justifyRight");
    case cmdOrderList: return QStringLiteral("insertOrderedList");
    case cmdOutdent: return QStringLiteral("outdent");
    case cmdSelectAll: return QStringLiteral("selectAll");
    case cmdUnderline: return QStringLiteral("underline");
    case cmdUnorderList: return QStringLiteral("insertUnorderedList");
    case cmdGetForeColor:
    case cmdSetForeColor: return QStringLiteral("foreColor");
    case docFontName: return QStringLiteral("fontName");
    case docFontSize: return QStringLiteral("fontSize");
    case docBlockFormat: return QStringLiteral("formatBlock");
    // An empty name is in no report, so queryStatus finds it not enabled and gives the command as
    // supported only; exec then stops before it reaches the page.
    default: return {};
    }
}

// Commands that are on or off at the selection.
bool canLatch(int command)
{
    // The report holds an on or off state for each name it lists, also for indent or fontName;
    // this list keeps queryStatus from showing such commands as pressed.
    switch (command) {
    case cmdBold: case cmdItalic: case cmdUnderline: case cmdJustifyCenter: case cmdJustifyLeft:
    case cmdJustifyRight: case cmdOrderList: case cmdUnorderList:
        return true;
    default:
        return false;
    }
}

// One off-the-record profile for every control: nothing of a message stays on disk.
QWebEngineProfile* editProfile()
{
    // A weak pointer, because the application object owns the profile: when that goes the pointer
    // turns null, and a later call would make a new profile instead of using a dead one.
    static QPointer<QWebEngineProfile> profile;
    if (!profile) {
        // The constructor without a storage name is what makes the profile off the record; given a
        // name, the engine would keep its data in a folder on disk.
        profile = new QWebEngineProfile(qApp);
        profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        profile->setSpellCheckEnabled(false);
    }
    return profile;
}

// A pasted picture of a data: URL: its media type and bytes; nothing when it is not a picture or
// larger than a message picture can sensibly be.
struct DataPicture {
    // Lower case and without parameters, as in image/png.
    QString mediaType;
    // The picture's file content as it came, not the decoded pixels, so it can be written to disk
    // unchanged.
    QByteArray bytes;
};

// Takes data:image/png;base64,AAAA apart like this: the comma is at 21, the header from 5 on is
// image/png;base64, its first section is the media type, and the payload starts at 22. The scheme
// itself is not tested here, because the script hands over only addresses that begin with data:.
std::optional<DataPicture> decodeDataPicture(const QString& url)
{
    // 41,943,040 characters; in base64, where four characters carry three bytes, that is a picture
    // of about 30 MB.
    constexpr qsizetype maxChars = 40 * 1024 * 1024;
    const qsizetype comma = url.indexOf(u',');
    // A missing comma gives -1 and is caught by the same test as one that stands inside the
    // scheme. The size is tested before anything is copied or decoded.
    if (comma < 5 || url.size() > maxChars)
        return std::nullopt;
    const QString header = url.mid(5, comma - 5);
    const QString mediaType = header.section(u';', 0, 0).trimmed().toLower();
    if (!mediaType.startsWith(u"image/"))
        return std::nullopt;
    const QByteArray payload = url.mid(comma + 1).toLatin1();
    QByteArray bytes = header.contains(u";base64", Qt::CaseInsensitive) ? QByteArray::fromBase64(payload)
                                                                         : QByteArray::fromPercentEncoding(payload);
    // The header may claim what it likes: only bytes that Qt can decode count as a picture. One in
    // a format Qt has no reader for stays in the page as a data: address.
    if (QImage::fromData(bytes).isNull())
        return std::nullopt;
    return DataPicture{mediaType, std::move(bytes)};
}

} // namespace

// Refuses what HtmlLoadPolicy does not allow, and remembers it.
class WebEngineHtmlEditControl::Interceptor : public QWebEngineUrlRequestInterceptor {
public:
    explicit Interceptor(WebEngineHtmlEditControl& owner) : m_owner(owner) {}
    // Each refusal goes into the list, but only a remote one is announced: a refused local file is
    // nothing the user could consent to, so it must not bring up the offer to load remote content.
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        if (m_owner.m_policy.allows(info.requestUrl()))
            return;
        info.block(true);
        // The latest ones are enough to tell the user what was held back; a long-lived preview
        // must not collect every tracker of every message.
        if (m_owner.m_refused.size() >= 200)
            m_owner.m_refused.removeFirst();
        // One entry was dropped above when there were already 200, so the list never grows past
        // that number and keeps the order of the requests.
        m_owner.m_refused.append(info.requestUrl());
        // Queued: the window that offers to load the content may change the document in reply.
        // Only for the document still shown: a request of a document replaced meanwhile (a newer
        // load started) says nothing about the new one.
        if (HtmlLoadPolicy::isRemote(info.requestUrl()))
            QMetaObject::invokeMethod(
                &m_owner,
                [owner = QPointer(&m_owner), document = info.firstPartyUrl()] {
                    // Compared when the queued call runs, not when the request was refused, so
                    // that a load started in between silences it. A request without a first-party
                    // address cannot be matched and counts as the present document's.
                    if (owner && (document.isEmpty() || document == owner->m_documentUrl))
                        emit owner->remoteContentBlocked();
                },
                Qt::QueuedConnection);
    }

private:
    // A plain reference is enough, because the control holds this object and deletes the page that
    // calls it first.
    WebEngineHtmlEditControl& m_owner;
};

// The page: only our own documents are navigated to; links are reported, never followed; frames,
// redirects and refreshes go nowhere; nothing opens a window.
class HtmlEditPage : public QWebEnginePage {
public:
    HtmlEditPage(QWebEngineProfile* profile, WebEngineHtmlEditControl& owner)
        : QWebEnginePage(profile, &owner), m_owner(owner)
    {
    }

protected:
    // A main-frame navigation passes only when its address is exactly m_documentUrl, so startLoad
    // has to set that before it calls load(); otherwise our own document would be turned away.
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        // Comes before the link test, so a link that navigates a frame is refused without being
        // reported.
        if (!isMainFrame)
            return false;
        if (type == NavigationTypeLinkClicked) {
            // Told after the page's request is done with: the receiver may work with the page.
            QMetaObject::invokeMethod(
                &m_owner,
                [owner = QPointer(&m_owner), url] {
                    if (owner)
                        owner->afterLoad([owner, url] { emit owner->linkClicked(url); });
                },
                Qt::QueuedConnection);
            return false;
        }
        return url == m_owner.m_documentUrl;
    }
    // Only our script speaks here (the page's own never run); what the engine itself says is dropped.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int, const QString&) override
    {
        // The mark is ten characters, eight letters between two control characters; what follows
        // is the href, or nothing when the click met no link. The latest report replaces an
        // earlier one and waits for menuAsked to take it.
        if (message.startsWith(menuLinkMark))
            m_owner.m_menuReport = message.mid(menuLinkMark.size());
    }

private:
    WebEngineHtmlEditControl& m_owner;
};

WebEngineHtmlEditControl::WebEngineHtmlEditControl(QWidget* parent)
    : HtmlEditControl(parent), m_interceptor(std::make_unique<Interceptor>(*this)),
      m_prompts(std::make_shared<DialogPrompts>())
{
    m_view = new QWebEngineView(this);
    m_view->setObjectName(QStringLiteral("htmlEditView"));
    // The control is the page's parent, not the view: setPage then leaves the page ours, and the
    // destructor decides when it goes.
    m_page = new HtmlEditPage(editProfile(), *this);
    // In place before the first load, so that the requests of the very first document are already
    // judged.
    m_page->setUrlRequestInterceptor(m_interceptor.get());
    QWebEngineSettings* s = m_page->settings();
    // This switch governs the main world, where the document's own scripts would run. Our script
    // and its calls run in ApplicationWorld and go on working.
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    // Our documents are local files: what they may fetch is decided by the interceptor alone, so
    // that every refused request is known.
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    s->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
    // Without this a failed load would put the engine's own error page where the user's document
    // belongs, and our script would then edit that.
    s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    s->setAttribute(QWebEngineSettings::WebGLEnabled, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    // A name lookup would reach the network for the mere presence of a link, without a request
    // that the interceptor could refuse.
    s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    // A document that loads must not pull the keyboard away from the field the user is typing in.
    s->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    m_view->setPage(m_page);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    // Queued: the menu the receiver opens waits for the user, never inside the page's request.
    connect(m_view, &QWidget::customContextMenuRequested, this, &WebEngineHtmlEditControl::menuAsked,
            Qt::QueuedConnection);
    // A report about another address belongs to a load that was replaced meanwhile. Failed and
    // stopped loads are settled too, with false, so that whatever did come in still gets the
    // script and can be edited.
    connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        if (info.url() != m_documentUrl || info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
            return;
        settleLoad(info.status() == QWebEngineLoadingInfo::LoadSucceededStatus);
    });
    // The result is told first: printToPdf's slot must have set its flag by the time the second
    // signal makes the waiting loop look again.
    connect(m_page, &QWebEnginePage::pdfPrintingFinished, this, [this](const QString& path, bool ok) {
        emit pdfPrinted(path, ok);
        emit pageAnswered(QPrivateSignal());
    });
    // One timer serves both phases of a load, fetching and settling; loadTimedOut tells them apart
    // by m_settling.
    m_loadTimer.setSingleShot(true);
    connect(&m_loadTimer, &QTimer::timeout, this, &WebEngineHtmlEditControl::loadTimedOut);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    setFocusProxy(m_view);

    // Six to seven reports a second. The timer is only set up here; endLoad starts it once the
    // script is in the page.
    m_pollTimer.setInterval(150);
    connect(&m_pollTimer, &QTimer::timeout, this, &WebEngineHtmlEditControl::poll);
}

WebEngineHtmlEditControl::~WebEngineHtmlEditControl()
{
    m_pollTimer.stop();
    // A wait still on the stack (the window went while it waited) ends without touching us.
    *m_alive = false;
    // Wakes the waiting loops so that they look at the flag just cleared; without it they would
    // sit until some other event or their time-out.
    emit pageAnswered(QPrivateSignal());
    // The page goes before the interceptor it uses.
    delete m_view;
    // Left to the parent's destructor, the page would be deleted only after this class's members,
    // when the interceptor is already gone.
    delete m_page;
    // The pasted pictures last exactly as long as the control, so whoever builds a message from
    // the document must read them before. The form with an error code is used because nothing may
    // be thrown here.
    for (const auto& file : m_ownFiles) {
        std::error_code ec;
        std::filesystem::remove(file, ec);
    }
}

QWidget* WebEngineHtmlEditControl::inputWidget() const
{
    // The engine's inner widget, which is the one that gets the keys. It can be null while the
    // view has none, a case watchInput allows for too.
    return m_view->focusProxy();
}

// Sends the script and returns its number at once; the answer comes later as scriptAnswered with
// that number. Unlike call, it does not wait for a load to end, so a script sent too early may
// find no script state and is then answered with the last argument false.
quint64 WebEngineHtmlEditControl::startCall(const QString& script)
{
    if (m_documentUrl.isEmpty() && !m_loading)
        startLoad(QStringLiteral("<!DOCTYPE html><html><head></head><body></body></html>"));
    const quint64 id = ++m_lastCall;
    QPointer<WebEngineHtmlEditControl> self(this);
    // Taken when the question is sent. Sent at 7, with a key raising the serial to 8 before the
    // answer, the answer still carries 7 and cannot clear m_inputPending for a key it may know
    // nothing about.
    const unsigned serial = m_inputSerial;
    m_page->runJavaScript(withStateReport(script), QWebEngineScript::ApplicationWorld,
                          [self, id, serial](const QVariant& value) {
                              if (!self)
                                  return;
                              const QVariantList pair = value.toList();
                              // The cached state is brought up to date before anyone hears of the
                              // answer, so a receiver that asks for the dirty flag gets what this
                              // answer says.
                              self->takeState(pair.value(1), serial);
                              // Still inside the page's answer: a receiver that waited for the
                              // page would wait for ever, so it is told it cannot.
                              const QScopedValueRollback inAnswer(self->m_inAnswer, self->m_inAnswer + 1);
                              emit self->scriptAnswered(id, pair.value(0), isScriptAnswer(value));
                              // After scriptAnswered, so that the slot in call has stored the
                              // value when its loop checks again.
                              emit self->pageAnswered(QPrivateSignal());
                          });
    return id;
}

// Waits for the answer in a nested event loop, so other code may have run by the time it returns.
// A page that is late, a load that failed or a call from inside an answer throws
// EHtmlNotAnswering; a page without our script, or an expression that ran into an error, throws
// EHtmlWrongAnswer.
QVariant WebEngineHtmlEditControl::call(const QString& script)
{
    // Inside an answer of the page no other answer can arrive: waiting there would never end.
    if (m_inAnswer > 0)
        throw EHtmlNotAnswering();
    if (m_documentUrl.isEmpty() && !m_loading)
        newDocument();
    // Before the load ends there is no script state in the page, and the expression would come
    // back as null.
    if (m_loading && !awaitLoad())
        throw EHtmlNotAnswering();
    struct Answer {
        quint64 id = 0;
        QVariant value;
        bool ours = false;
        bool done = false;
    };
    // Shared by the slot and the waiting test, so that neither depends on this stack frame when
    // the wait ends early.
    auto answer = std::make_shared<Answer>();
    const auto c = connect(this, &WebEngineHtmlEditControl::scriptAnswered, this,
                           [answer](quint64 id, const QVariant& value, bool ours) {
                               if (id != answer->id || answer->done)
                                   return;
                               answer->value = value;
                               answer->ours = ours;
                               answer->done = true;
                           });
    answer->id = startCall(script);
    const bool answered = awaitPage([answer] { return answer->done; }, scriptTime());
    // The static form needs no living object. From here on only locals are used, because the
    // control may have been destroyed during the wait.
    disconnect(c);
    if (!answered)
        throw EHtmlNotAnswering();
    if (!answer->ours)
        throw EHtmlWrongAnswer();
    return answer->value;
}

QString WebEngineHtmlEditControl::callText(const QString& script)
{
    // The script's functions read through here give an empty string when there is nothing to tell,
    // so another type is an error and must not pass for an empty selection or document.
    const QVariant value = call(script);
    if (value.typeId() != QMetaType::QString)
        throw EHtmlWrongAnswer();
    return value.toString();
}

// Does not wait for the answer, and a failure is not reported. Since the page runs scripts in
// order, a later call still finds the effect of an earlier post; this is how bodyHtml can follow
// setBodyHtml directly.
void WebEngineHtmlEditControl::post(const QString& script)
{
    // The one case that waits: an expression needs a document with our script in it, so an empty
    // one is loaded to the end first.
    if (m_documentUrl.isEmpty() && !m_loading)
        newDocument();
    QPointer<WebEngineHtmlEditControl> self(this);
    const unsigned serial = m_inputSerial;
    m_page->runJavaScript(withStateReport(script), QWebEngineScript::ApplicationWorld,
                          [self, serial](const QVariant& value) {
                              if (self)
                                  self->takeState(value.toList().value(1), serial);
                          });
}

// Runs events until done() holds, and answers with done() itself rather than with the way the wait
// ended: an answer that comes just as the time runs out still counts. Without a time-out it relies
// on something else to end the wait, as awaitLoad does on the load timer.
bool WebEngineHtmlEditControl::awaitPage(const std::function<bool()>& done,
                                         std::optional<std::chrono::milliseconds> timeout)
{
    if (done())
        return true;
    // Given back as false instead of thrown, so that the caller decides what it means: call turns
    // it into an exception, printToPdf into a plain failure.
    if (m_inAnswer > 0)
        return false;
    // A copy of the shared pointer, not a look through this: once the control is gone, the member
    // that holds the flag is gone as well.
    const std::shared_ptr<bool> alive = m_alive;
    ++m_waits;
    // The user's keys and clicks wait for us: typed text reaches the page in the order typed, and
    // no command of the window starts in the middle of this one.
    orv::events::NestedWait wait(orv::events::UserInput::Held);
    wait.recheckOn(this, &WebEngineHtmlEditControl::pageAnswered);
    const auto end = wait.run([&alive, &done] { return !*alive || done(); }, std::nullopt, timeout);
    // Left without lowering m_waits, which no longer exists.
    if (!*alive)
        return false;
    // Waits can be nested, one started from an event handled in another; only the outermost tells
    // that the control is idle. Queued, so that the caller finishes with its answer first.
    if (--m_waits == 0)
        QMetaObject::invokeMethod(this, &HtmlEditControl::idle, Qt::QueuedConnection);
    // The program is leaving: the page did not fail, it was not waited for; nothing more is done.
    (void)orv::events::leaveIfLeaving(end);
    return done();
}

// Copies a page report into the cache that isDirty, queryStatus and queryValue answer from. An
// empty report, as from a page without our script, leaves the cache as it was instead of wiping
// it.
void WebEngineHtmlEditControl::takeState(const QVariant& report, unsigned inputSerial)
{
    const QVariantMap state = report.toMap();
    if (state.isEmpty())
        return;
    // The callbacks of post and poll do not count themselves as answers, so it is done here for
    // them.
    const QScopedValueRollback inAnswer(m_inAnswer, m_inAnswer + 1);
    m_state.changes = state.value(QStringLiteral("changes")).toInt();
    m_state.dirty = state.value(QStringLiteral("dirty")).toBool();
    m_state.selection = state.value(QStringLiteral("selection")).toBool();
    m_state.controlSelected = state.value(QStringLiteral("control")).toBool();
    m_state.newImages = state.value(QStringLiteral("images")).toBool();
    m_state.enabled = state.value(QStringLiteral("enabled")).toMap();
    m_state.latched = state.value(QStringLiteral("latched")).toMap();
    m_state.values = state.value(QStringLiteral("values")).toMap();
    m_state.link = state.value(QStringLiteral("link")).toString();
    // The report was asked for after the latest key: the key's change, if any, is in it.
    if (inputSerial == m_inputSerial)
        m_inputPending = false;
    if (m_state.newImages && !m_collectQueued) {
        m_collectQueued = true;
        // Collecting calls the page and waits, which is not possible inside this answer, so it is
        // left to the event loop. If a load or another wait is going on by then it is skipped: a
        // later report that still shows new pictures queues it again.
        QTimer::singleShot(0, this, [this] {
            m_collectQueued = false;
            if (!m_loading && m_waits == 0)
                collectPastedImages();
        });
    }
    // The script counts selection moves as well as edits, so moving the caret also refreshes the
    // toolbars. Tested for difference and not for growth, since the count starts again from 0 with
    // each document.
    if (m_state.changes != m_lastChanges) {
        m_lastChanges = m_state.changes;
        announceChange();
    }
}

void WebEngineHtmlEditControl::announceChange()
{
    // Several changes before the event loop turns are announced once.
    if (m_changeAnnounced)
        return;
    m_changeAnnounced = true;
    // After the answer that brought the change: receivers may work with the page.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the signal, so that a change made by a receiver is announced in its
            // turn.
            m_changeAnnounced = false;
            emit displayChanged();
        },
        Qt::QueuedConnection);
}

// Gives a complete JavaScript literal with its quotes. Text from users and messages goes into an
// expression through here; put in raw, a quote in it would end the literal and the rest would run
// as script.
QString WebEngineHtmlEditControl::jsString(const QString& text) const
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u'"' || c == u'\\')
            out += u'\\', out += ch;
        else if (c < 0x20 || c == 0x2028 || c == 0x2029 || (c >= 0xD800 && c <= 0xDFFF))
            out += QStringLiteral("\\u") + QString::number(int(c), 16).rightJustified(4, u'0');
        else
            out += ch;
    }
    out += u'"';
    return out;
}

// Runs the request at once when nothing is loading, before this returns; otherwise endLoad hands
// it back, also after a load that failed.
void WebEngineHtmlEditControl::afterLoad(std::function<void()> request)
{
    if (!m_loading) {
        request();
        return;
    }
    m_afterLoad.push_back(std::move(request));
}

void WebEngineHtmlEditControl::menuAsked(QPoint at)
{
    // What the page found under the mouse came just before its request (the page tells it in the
    // order it happened): the menu's receiver needs no answer of a page that may be too busy to
    // give one. A request made while a document loads speaks of the document that goes: its menu
    // comes after the load, without a link.
    QString link = std::exchange(m_menuReport, {});
    // The report in hand was made by the outgoing document, and its link means nothing in the one
    // to come.
    if (m_loading)
        link.clear();
    // The point is in the view's coordinates, both from the widget's own signal and from
    // eventFilter, and is turned into the control's at the end.
    afterLoad([this, at, link] {
        // Stored together with the signal and not at the click, so that each menu finds its own
        // link even when two requests waited for the same load.
        m_menuLink = link;
        emit contextMenuRequested(m_view->mapTo(this, at));
    });
}

// True means that the script is in and the page can be used, not that everything was fetched; that
// second fact is m_loadOk. False also covers a wait that could not be made.
bool WebEngineHtmlEditControl::awaitLoad()
{
    // The load ends by its own time-out.
    return awaitPage([this] { return !m_loading; }, std::nullopt) && !m_settleFailed;
}

// Tells whether the load ended within the time, not whether it went well. When the time runs out
// the load is not stopped, and while it is fetching no timer runs on it: it ends when the page
// reports.
bool WebEngineHtmlEditControl::awaitLoadEnd(std::chrono::milliseconds most)
{
    if (!m_loading)
        return true;
    // The document goes on loading for as long as its reader is willing to wait; once loaded, our
    // script still has its own time to go in.
    m_untimedLoad = true;
    if (!m_settling)
        m_loadTimer.stop();
    return awaitPage([this] { return !m_loading; }, most);
}

// An estimate of the work a document gives the page, in which each tag weighs more than its
// characters. For example <b>x</b> has 8 characters and two opening brackets, so it comes to 8
// plus twice elementWeight.
std::size_t WebEngineHtmlEditControl::pageSize(const QString& html)
{
    return static_cast<std::size_t>(html.size()) + elementWeight * static_cast<std::size_t>(html.count(u'<'));
}

// Adds time in proportion to the document. If timePerMB were 100 ms, a size of 1,572,864 would add
// 150 ms, a size of 1 would add 1 ms and an empty document nothing.
std::chrono::milliseconds WebEngineHtmlEditControl::scaled(std::chrono::milliseconds base) const
{
    // The share of a MB, in whole milliseconds rounded up.
    const auto share = (timePerMB.count() * static_cast<long long>(m_documentSize) + (1 << 20) - 1) >> 20;
    return base + std::chrono::milliseconds(share);
}

// A load that is being fetched gets the whole new time, counted from now. One that is settling, or
// whose limit awaitLoadEnd took off, keeps what it has.
void WebEngineHtmlEditControl::setLoadTimeout(std::chrono::milliseconds timeout)
{
    m_loadTimeout = timeout;
    if (m_loading && !m_settling && !m_untimedLoad)
        m_loadTimer.start(loadTime());
}

bool WebEngineHtmlEditControl::newDocument()
{
    // The doctype puts the page in standards mode, which docHtml writes out again when the
    // document is stored.
    return loadHtml(QStringLiteral("<!DOCTYPE html><html><head></head><body></body></html>"));
}

// Begins a load and returns; the end is told by loaded and loadFinished. A load still going on is
// simply replaced: its late reports fail the tests on the address or on m_loadSerial. Requests
// kept in m_afterLoad stay and run after the new document.
void WebEngineHtmlEditControl::startLoad(const QString& html, bool allowRemote)
{
    // A poll of the outgoing page would write its state over the blank one set below.
    m_pollTimer.stop();
    // Set before the page asks for anything, since the interceptor judges the first requests by
    // it.
    m_policy.setRemoteAllowed(allowRemote);
    m_state = PageState{};
    m_inputPending = false;
    // The document goes through a file of ours: created exclusively in the private folder, removed
    // once loaded. The byte-order mark makes it UTF-8 whatever charset the HTML names.
    auto file = std::make_unique<QTemporaryFile>(
        QString::fromStdString((orv::paths::privateTempFolder() / "OV_HXXXXXX.html").string()));
    if (!file->open())
        throw EOrvanto("Impossibile creare il file temporaneo del testo HTML.");
    const QByteArray bytes = QByteArray("\xEF\xBB\xBF") + html.toUtf8();
    if (file->write(bytes) != bytes.size() || !file->flush())
        throw EOrvanto("Impossibile scrivere il file temporaneo del testo HTML.");
    // Closing does not remove the file; it lives until m_loadFile lets go of it, and the engine
    // can open it by name meanwhile.
    file->close();
    // Each load has a file name of its own, which is why comparing addresses is enough to tell one
    // document from another.
    m_documentUrl = QUrl::fromLocalFile(file->fileName());
    // If the load before this one never settled, its file is removed here.
    m_loadFile = std::move(file);
    ++m_loadSerial;
    // A right-click on the page while it loads is taken here (see eventFilter).
    watchInput();
    m_loading = true;
    m_settling = false;
    m_settleFailed = false;
    m_loadOk = false;
    m_untimedLoad = false;
    m_documentSize = pageSize(html);
    // Comes after the flags and the address, because the navigation test and the loading reports
    // it sets off are checked against them.
    m_page->load(m_documentUrl);
    m_loadTimer.start(loadTime());
}

// Three outcomes: true when all was fetched, false when the fetch failed or was cut short but the
// page can be edited, and an exception when the page cannot be used.
bool WebEngineHtmlEditControl::loadHtml(const QString& html, bool allowRemote)
{
    startLoad(html, allowRemote);
    if (!awaitLoad())
        throw EHtmlNotAnswering();
    return m_loadOk;
}

// The same timer means two things. While settling, the page has not taken our script in its time
// and the load has failed; while fetching, what has arrived is kept and goes on to be settled.
void WebEngineHtmlEditControl::loadTimedOut()
{
    if (!m_loading)
        return;
    if (m_settling) {
        endLoad(false);
        return;
    }
    // What loaded so far stays and can be edited.
    m_page->triggerAction(QWebEnginePage::Stop);
    // Stop may itself bring a loading report that settles first; this call then returns at once.
    settleLoad(false);
}

// Moves a load from fetching to settling: puts the script in, sets the editing mode, clears the
// dirty flag and takes the first report. The engine's report and the time-out can both lead here,
// and the first one decides.
void WebEngineHtmlEditControl::settleLoad(bool ok)
{
    if (!m_loading || m_settling)
        return;
    m_settling = true;
    m_loadOk = ok;
    m_loadFile.reset();
    // The page takes our script in the time of one call.
    m_loadTimer.start(scriptTime());
    // Our script first; the page runs scripts in the order given.
    m_page->runJavaScript(prelude, QWebEngineScript::ApplicationWorld);
    QPointer<WebEngineHtmlEditControl> self(this);
    const unsigned load = m_loadSerial;
    const unsigned serial = m_inputSerial;
    // The comma expression gives the change count as its value. The dirty flag is cleared after
    // the editing switch, so that preparing the page does not count as a change by the user.
    m_page->runJavaScript(
        withStateReport(QStringLiteral("(__orv.setEditable(%1), __orv.dirty = false, __orv.changes)")
                            .arg(m_browse ? u"false" : u"true")),
        QWebEngineScript::ApplicationWorld, [self, load, serial](const QVariant& value) {
            // An answer of an earlier load, or one that comes after the settling time is over,
            // must not end the present load.
            if (!self || self->m_loadSerial != load || !self->m_settling)
                return;
            // A page where our script did not go in cannot be edited nor read: the load failed.
            const bool ours = isScriptAnswer(value);
            const QVariantList pair = value.toList();
            self->takeState(pair.value(1), serial);
            // The starting point for later reports: the next poll brings the same count and so
            // announces nothing. An answer that is not ours gives 0.
            self->m_lastChanges = pair.value(0).toInt();
            // Told after the page's answer is done with: the receivers may work with the page.
            QMetaObject::invokeMethod(
                self.data(),
                [self, load, ours] {
                    // Checked a second time, because between the answer and this queued call the
                    // timer may have ended the load or another one may have started.
                    if (self && self->m_loadSerial == load && self->m_settling)
                        self->endLoad(ours);
                },
                Qt::QueuedConnection);
        });
}

// The end of every load that was not replaced, good or bad; settled says whether our script is in
// the page. The flags go down before the signals, so that receivers may already call the page.
void WebEngineHtmlEditControl::endLoad(bool settled)
{
    m_loadTimer.stop();
    m_loading = m_settling = false;
    m_settleFailed = !settled;
    if (settled) {
        // The engine can give the view another inner widget with the new document, and keys sent
        // to one that is not watched would be missed.
        watchInput();
        m_pollTimer.start();
        emit loaded();
    }
    // Sent after a failure too, so that no receiver is left waiting, and true only when the script
    // went in and the fetch succeeded.
    emit loadFinished(settled && m_loadOk);
    // awaitLoad and awaitLoadEnd look at m_loading again on this signal.
    emit pageAnswered(QPrivateSignal());
    // After the receivers of the load's end, in the order they came; a load started meanwhile
    // keeps them once more.
    for (auto& request : std::exchange(m_afterLoad, {}))
        QMetaObject::invokeMethod(
            this, [this, request = std::move(request)]() mutable { afterLoad(std::move(request)); },
            Qt::QueuedConnection);
}

void WebEngineHtmlEditControl::watchInput()
{
    QWidget* input = m_view->focusProxy();
    // Repeated calls for the same widget do nothing. A widget that was replaced may still send its
    // events here, but eventFilter ignores those of any but the latest.
    if (input && input != m_watchedInput) {
        input->installEventFilter(this);
        m_watchedInput = input;
    }
}

// Sees the input before the page engine does. Returning true keeps an event from the page; what
// falls through to the end reaches it as usual.
bool WebEngineHtmlEditControl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watchedInput && m_watchedInput) {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            bool handled = false;
            // A receiver that sets the flag has used the key as a command. The page then never
            // sees it, so no change is to be expected and noteInput is passed over.
            emit keyDown(key->key(), key->modifiers(), &handled);
            if (handled)
                return true;
            noteInput(key->key());
        } else if (event->type() == QEvent::InputMethod || event->type() == QEvent::Drop) {
            // Composed text and drops come without a key code; 0 is none of the keys noteInput
            // leaves out, so they count as possible changes.
            noteInput(0);
        } else if (event->type() == QEvent::MouseButtonPress && m_loading &&
                   static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            // The page engine drops now and then a click that meets the document coming in: a
            // right-click made while the page loads never reaches it, and its menu comes once the
            // load is over, at the point of the click.
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            // Remembered because the load may be over when the button comes up: the page must not
            // get a release whose press it never saw.
            m_rightClickTaken = true;
            menuAsked(m_view->mapFromGlobal(m_watchedInput->mapToGlobal(at)));
            return true;
        } else if (event->type() == QEvent::MouseButtonRelease &&
                   static_cast<QMouseEvent*>(event)->button() == Qt::RightButton && m_rightClickTaken) {
            m_rightClickTaken = false;
            return true;
        } else if (event->type() == QEvent::ContextMenu && (m_loading || m_rightClickTaken)) {
            // The menu of this click is already on its way through menuAsked, and letting the
            // event on would ask for a second one.
            return true;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // Only told, not taken: the page still gets the release and finishes the click.
            if (mouse->button() == Qt::LeftButton)
                emit clicked(m_watchedInput->mapTo(this, mouse->position().toPoint()));
        }
    }
    return HtmlEditControl::eventFilter(watched, event);
}

void WebEngineHtmlEditControl::noteInput(int key)
{
    switch (key) {
    case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Alt: case Qt::Key_Meta: case Qt::Key_AltGr:
    case Qt::Key_CapsLock: case Qt::Key_NumLock:
        // Modifier and lock keys type nothing by themselves and would otherwise make the document
        // look changed.
        return;
    default:
        break;
    }
    // Until the page reports on it, a key may have changed the document.
    ++m_inputSerial;
    // Arrow keys count as well, since only the page knows what a key did. The document may thus
    // seem dirty for a moment, until a report asked for after the key clears it. While browsing, a
    // key cannot edit, so only the serial goes up.
    if (!m_browse)
        m_inputPending = true;
}

void WebEngineHtmlEditControl::poll()
{
    // One question at a time: a page busy with a huge document would otherwise gather a new one
    // every 150 ms.
    if (m_polling || m_loading)
        return;
    m_polling = true;
    QPointer<WebEngineHtmlEditControl> self(this);
    const unsigned serial = m_inputSerial;
    // The expression does nothing; the report that comes with it is what is wanted.
    m_page->runJavaScript(withStateReport(QStringLiteral("0")), QWebEngineScript::ApplicationWorld,
                          [self, serial](const QVariant& value) {
                              if (!self)
                                  return;
                              self->m_polling = false;
                              self->takeState(value.toList().value(1), serial);
                          });
}

// Moves pasted pictures out of their data: addresses into files. The script hands each picture out
// once, so one that cannot be decoded or written stays in the document as it was and is not tried
// again. It calls the page and can throw as call does.
void WebEngineHtmlEditControl::collectPastedImages()
{
    // Pairs of a place in the script's pending list and the address, such as [0, "data:..."]. The
    // places go on counting while the document lives, and repoint needs the same number back.
    const QVariantList found = call(QStringLiteral("__orv.newImages()")).toList();
    for (const QVariant& item : found) {
        const QVariantList pair = item.toList();
        if (pair.size() != 2)
            continue;
        const auto picture = decodeDataPicture(pair[1].toString());
        if (!picture)
            continue;
        // Saved like a decoded part, so that the outgoing message attaches it as its own picture.
        const std::filesystem::path path =
            orv::mime::PathFromAnsi(orv::mime::NewTempFileForPart(orv::text::toWin1252(picture->mediaType), ""));
        // Noted before the writing, so that a file left half written is removed by the destructor
        // as well.
        m_ownFiles.push_back(path);
        QFile out(QString::fromStdString(path.string()));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(picture->bytes) != picture->bytes.size())
            continue;
        // Closed before the page hears of it, so that the picture is complete on disk when the
        // page loads it.
        out.close();
        call(QStringLiteral("__orv.repoint(%1, %2)")
                 .arg(pair[0].toInt())
                 .arg(jsString(QUrl::fromLocalFile(out.fileName()).toString(QUrl::FullyEncoded))));
        // Listed only after the document refers to the file; a picture that failed on the way is
        // not among the inserted ones.
        m_inserted.push_back(path);
    }
}

QString WebEngineHtmlEditControl::documentHtml()
{
    // Comes first, so that the HTML names picture files and does not carry their bytes.
    collectPastedImages();
    QString html = callText(QStringLiteral("__orv.docHtml()"));
    // A document always has its root element: nothing here is a page that lost its content, which
    // must never stand for what the user wrote.
    if (html.isEmpty())
        throw EHtmlWrongAnswer();
    return html;
}

QString WebEngineHtmlEditControl::bodyHtml()
{
    collectPastedImages();
    return callText(QStringLiteral("__orv.bodyHtml()"));
}

void WebEngineHtmlEditControl::setBodyHtml(const QString& html)
{
    // The new body replaces the old weight, so that the times allowed from now on fit what the
    // page has to handle.
    m_documentSize = pageSize(html);
    post(QStringLiteral("__orv.setBodyHtml(%1)").arg(jsString(html)));
    // The post has not been answered yet, and a caller that asks isDirty in its next line must
    // already hear yes.
    m_state.dirty = true;
}

QString WebEngineHtmlEditControl::bodyText()
{
    return orv::text::withCrLf(callText(QStringLiteral("__orv.shownText()")));
}

// Empty when the page has no selection range, and also when the range is only a caret.
QString WebEngineHtmlEditControl::rangeHtml()
{
    return callText(QStringLiteral("__orv.rangeHtml()"));
}

// Replaces the selection and leaves the caret behind what went in. An empty text deletes the
// selection, and without a selection inside the body the content goes to its end.
void WebEngineHtmlEditControl::pasteHtml(const QString& html)
{
    // Added, not replaced. What the user deletes is not taken off, so the estimate errs towards
    // more time.
    m_documentSize += pageSize(html);
    post(QStringLiteral("__orv.paste(%1)").arg(jsString(html)));
    m_state.dirty = true;
}

// Starts at the end of the selection, goes round to the beginning once and selects what it finds.
// The text nodes are joined for the search, so ab is found in <b>a</b>b: the match begins at 0 in
// the first node and ends at 1 in the second.
bool WebEngineHtmlEditControl::findText(const QString& text, bool matchCase)
{
    // Both values go in with one arg call. In a chain of two, a searched text such as %2 would
    // itself be taken for the second place.
    return call(QStringLiteral("__orv.find(%1, %2)").arg(jsString(text), matchCase ? u"true" : u"false")).toBool();
}

void WebEngineHtmlEditControl::caretToBodyStart()
{
    // Waited for: keys typed next must find the caret there.
    call(QStringLiteral("__orv.caretToStart()"));
}

bool WebEngineHtmlEditControl::controlElementSelected()
{
    // From the latest report and without waiting, so a selection just made shows up with the next
    // one.
    return m_state.controlSelected;
}

// A picture, table or form control selected whole is given itself; otherwise it is the nearest
// element around the selection, so a caret inside bold text gives the bold element.
QString WebEngineHtmlEditControl::selectionElementHtml()
{
    return callText(QStringLiteral("__orv.html(__orv.selElement())"));
}

QString WebEngineHtmlEditControl::selectionParentHtml()
{
    return callText(QStringLiteral("__orv.parentHtml(__orv.selElement())"));
}

QString WebEngineHtmlEditControl::elementHtmlAt(QPoint point)
{
    // The caller counts from the control's corner and the page from the view's.
    const QPoint at = m_view->mapFrom(this, point);
    return callText(QStringLiteral("__orv.html(__orv.elementAt(%1, %2))").arg(at.x()).arg(at.y()));
}

QString WebEngineHtmlEditControl::parentElementHtmlAt(QPoint point)
{
    const QPoint at = m_view->mapFrom(this, point);
    return callText(QStringLiteral("__orv.parentHtml(__orv.elementAt(%1, %2))").arg(at.x()).arg(at.y()));
}

// Answers from the cached report alone, since toolbars ask often and must not wait for the page.
// While browsing, what would change the document is given as supported but not enabled.
int WebEngineHtmlEditControl::queryStatus(int command)
{
    if (!isKnownCommand(command))
        return 0;
    // The state was blanked when the load began, so nothing can be said about the selection yet.
    if (m_loading)
        return statusSupported;
    const bool editable = !m_browse;
    const auto canRun = [this](const QString& name) { return m_state.enabled.value(name).toBool(); };
    auto flag = [](bool enabled) { return enabled ? statusEnabled : statusSupported; };
    switch (command) {
    case cmdCopy:
        // Copying needs a selection but no editing, so it works in a document that is only shown.
        return flag(m_state.selection);
    case cmdCut:
        return flag(editable && m_state.selection);
    case cmdPaste: {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        // The clipboard may give no data object at all, hence the test of the pointer before its
        // formats.
        return flag(editable && data && (data->hasText() || data->hasHtml() || data->hasImage()));
    }
    case cmdUndo:
        return flag(editable && canRun(QStringLiteral("undo")));
    case cmdRedo:
        return flag(editable && canRun(QStringLiteral("redo")));
    case cmdFind:
    case cmdSelectAll:
    case cmdGetForeColor:
    case docBlockFormats:
        // These change nothing in the document, so they are available while browsing and without a
        // selection.
        return statusEnabled;
    case cmdHyperlink:
        return flag(editable || m_state.selection);
    case cmdFont:
    case cmdImage:
        return flag(editable);
    default:
        break;
    }
    const QString name = pageCommand(command);
    if (!editable || !canRun(name))
        return statusSupported;
    // Tested after the enabled check, so a command that cannot run is never shown as pressed.
    if (canLatch(command) && m_state.latched.value(name).toBool())
        return statusLatched;
    return statusEnabled;
}

// Translates the page's values into the form callers use. An invalid variant means that the report
// holds nothing that can be read, which callers must tell apart from a real value.
QVariant WebEngineHtmlEditControl::queryValue(int command)
{
    const auto valueOf = [this](const char16_t* name) { return m_state.values.value(QString::fromUtf16(name)).toString(); };
    switch (command) {
    case cmdGetForeColor: {
        const auto hex = colorToHex(valueOf(u"foreColor"));
        return hex ? QVariant(u'#' + *hex) : QVariant();
    }
    case docFontName: {
        const QString name = unquotedFontName(valueOf(u"fontName"));
        return name.isEmpty() ? QVariant() : QVariant(name);
    }
    case docFontSize: {
        bool ok = false;
        const int size = valueOf(u"fontSize").toInt(&ok);
        // HTML font sizes run from 1 to 7: "3" gives 3, while an empty text, 0 or 8 gives nothing.
        return ok && size >= 1 && size <= 7 ? QVariant(size) : QVariant();
    }
    case docBlockFormat: {
        const auto name = blockFormatName(valueOf(u"formatBlock"));
        return name ? QVariant(*name) : QVariant();
    }
    case docBlockFormats:
        return blockFormatNames();
    default:
        return {};
    }
}

// Runs a command only if its status allows it, so callers need not ask first. True means that it
// was carried out or, for the page's own actions, handed over; their effect is not checked.
bool WebEngineHtmlEditControl::exec(int command, int option, const QVariant& input)
{
    // A mask test and not an equality, so that a status with further bits beside the enabled ones
    // also passes.
    if ((queryStatus(command) & statusEnabled) != statusEnabled)
        return false;
    // Name and value are both quoted by jsString, so a font name with quotes in it stays a value.
    auto pageExec = [this](const QString& name, const QString& value) {
        return call(QStringLiteral("__orv.exec(%1, %2)").arg(jsString(name), jsString(value))).toBool();
    };
    switch (command) {
    case cmdCopy:
        m_page->triggerAction(QWebEnginePage::Copy);
        return true;
    case cmdSelectAll:
        // The page's own action, as the keys do: a page busy with a huge document takes it in its
        // own time, and its report follows.
        m_page->triggerAction(QWebEnginePage::SelectAll);
        // Sent behind the action only to bring a report back; it is posted, so the caller does not
        // wait for a long document.
        post(QStringLiteral("0"));
        return true;
    case cmdCut:
    case cmdPaste:
    case cmdUndo:
    case cmdRedo:
        // The page's own actions: they use the clipboard and the undo history as the user's keys do.
        m_page->triggerAction(command == cmdCut     ? QWebEnginePage::Cut
                              : command == cmdPaste ? QWebEnginePage::Paste
                              : command == cmdUndo  ? QWebEnginePage::Undo
                                                    : QWebEnginePage::Redo);
        // Marks the document changed without finding out what the action did, and waits for the
        // answer, so that the caller goes on with a fresh report.
        call(QStringLiteral("__orv.touch()"));
        return true;
    case cmdFind:
    case cmdFont:
    case cmdHyperlink:
    case cmdImage:
        return execPrompting(command, option, input);
    case cmdGetForeColor:
    case docBlockFormats:
        // Nothing has to run for these two; their result is read with queryValue.
        return true;
    case cmdSetForeColor: {
        const auto color = hexToPageColor(input.toString());
        // A colour that cannot be read changes nothing and gives false.
        return color && pageExec(QStringLiteral("foreColor"), *color);
    }
    case docFontName: {
        const QString name = input.toString().trimmed();
        return !name.isEmpty() && pageExec(QStringLiteral("fontName"), name);
    }
    case docFontSize: {
        bool ok = false;
        const int size = input.toString().toInt(&ok);
        // Read through text, so the number 3 and the text "3" both work; what is no number or
        // outside 1 to 7 never reaches the page.
        return ok && size >= 1 && size <= 7 && pageExec(QStringLiteral("fontSize"), QString::number(size));
    }
    case docBlockFormat: {
        const auto tag = blockFormatTag(input.toString());
        // The page command wants the tag in angle brackets, so h1 is sent as <h1>.
        return tag && pageExec(QStringLiteral("formatBlock"), u'<' + *tag + u'>');
    }
    default:
        return pageExec(pageCommand(command), {});
    }
}

// Commands that need an answer from the user. With execDontPrompt the answer is already in the
// input; otherwise a dialog asks for it, and no value from the dialog means that the user
// cancelled.
bool WebEngineHtmlEditControl::execPrompting(int command, int option, const QVariant& input)
{
    const bool given = option == execDontPrompt;
    switch (command) {
    case cmdFind: {
        std::optional<FindChoice> choice;
        if (given)
            choice = FindChoice{input.toString(), false};
        else
            choice = m_prompts->askFind(this, m_lastFind);
        if (!choice || choice->text.isEmpty())
            return false;
        // Kept before the search, so the next dialog offers the text again even when it was not
        // found.
        m_lastFind = *choice;
        if (findText(choice->text, choice->matchCase))
            return true;
        // A caller that supplied the text gets just the result; the message is for a user who
        // typed it.
        if (!given)
            AppMessageBox("Impossibile trovare \"" + orv::text::toWin1252(choice->text) + "\".",
                          MsgBoxFlags::Information, this);
        return false;
    }
    case cmdFont: {
        // A font choice has several parts, and a single input value has no form for them here.
        if (given)
            return false;
        // An unknown name comes in empty and an unknown size as 0. If the dialog gives them back
        // so, both are skipped below and the selection keeps its mixture.
        FontChoice current{queryValue(docFontName).toString(), queryValue(docFontSize).toInt(),
                           m_state.latched.value(QStringLiteral("bold")).toBool(),
                           m_state.latched.value(QStringLiteral("italic")).toBool(),
                           m_state.latched.value(QStringLiteral("underline")).toBool()};
        const auto chosen = m_prompts->askFont(this, current);
        if (!chosen)
            return false;
        if (!chosen->name.isEmpty())
            exec(docFontName, execDontPrompt, chosen->name);
        if (chosen->size >= 1 && chosen->size <= 7)
            exec(docFontSize, execDontPrompt, chosen->size);
        // The page command is a switch: run when nothing differs, it would take away the bold the
        // user meant to keep.
        if (chosen->bold != current.bold)
            exec(cmdBold);
        if (chosen->italic != current.italic)
            exec(cmdItalic);
        if (chosen->underline != current.underline)
            exec(cmdUnderline);
        return true;
    }
    case cmdHyperlink: {
        if (m_browse)
            return false;
        std::optional<QString> url;
        if (given)
            url = input.toString().trimmed();
        else
            url = m_prompts->askHyperlink(this, m_state.link);
        if (!url)
            return false;
        // An empty address takes the link away, which is different from the cancelled dialog
        // above.
        if (url->isEmpty())
            return call(QStringLiteral("__orv.exec('unlink', '')")).toBool();
        // A caret alone has no text to turn into a link, so the address goes in as its own text.
        if (!m_state.selection) {
            pasteHtml(QStringLiteral("<a href=\"%1\">%2</a>").arg(url->toHtmlEscaped(), url->toHtmlEscaped()));
            return true;
        }
        return call(QStringLiteral("__orv.exec('createLink', %1)").arg(jsString(*url))).toBool();
    }
    case cmdImage: {
        std::optional<ImageChoice> choice;
        if (given)
            choice = ImageChoice{input.toString(), {}};
        else
            choice = m_prompts->askImage(this, {});
        if (!choice || choice->file.trimmed().isEmpty())
            return false;
        insertImage(*choice);
        return true;
    }
    default:
        return false;
    }
}

void WebEngineHtmlEditControl::insertImage(const ImageChoice& choice)
{
    const QString file = choice.file.trimmed();
    // Before the HTML goes in: the page asks for the picture as soon as it has the element, and a
    // file the policy does not know would be refused.
    addInsertedFile(file.toStdString());
    const QString url = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
    // Escaped because both stand inside attributes, where a quote in the alternate text would end
    // the value early.
    pasteHtml(QStringLiteral("<img src=\"%1\" alt=\"%2\">").arg(url.toHtmlEscaped(), choice.alternateText.toHtmlEscaped()));
}

// Enters the file in two lists, what may load and what was inserted, but not in m_ownFiles: it
// belongs to the user, and the destructor must not delete it.
void WebEngineHtmlEditControl::addInsertedFile(const std::filesystem::path& file)
{
    m_policy.addUserFile(file);
    m_inserted.push_back(file);
}

QString WebEngineHtmlEditControl::backgroundColor()
{
    const QString color = callText(QStringLiteral("__orv.background()"));
    const auto hex = colorToHex(color);
    // A background that colorToHex cannot read is given as white, #FFFFFF, so callers always get a
    // colour.
    return u'#' + hex.value_or(QStringLiteral("FFFFFF"));
}

void WebEngineHtmlEditControl::setBackgroundColor(const QString& color)
{
    // A colour that cannot be read leaves the document untouched, and so not dirty either.
    if (const auto page = hexToPageColor(color))
    {
        post(QStringLiteral("__orv.setBodyAttribute('bgcolor', %1)").arg(jsString(*page)));
        m_state.dirty = true;
    }
}

QString WebEngineHtmlEditControl::bodyBackground()
{
    // The attribute as written in the document, not resolved to a full address; empty when there
    // is none.
    return callText(QStringLiteral("__orv.bodyAttribute('background')"));
}

void WebEngineHtmlEditControl::setBodyBackground(const QString& url)
{
    post(QStringLiteral("__orv.setBodyAttribute('background', %1)").arg(jsString(url)));
    m_state.dirty = true;
}

bool WebEngineHtmlEditControl::isDirty()
{
    // A key the page has not reported on counts as a change. Closing a window right after typing
    // thus cannot lose the text for want of a report.
    return m_state.dirty || m_inputPending;
}

void WebEngineHtmlEditControl::setDirty(bool dirty)
{
    post(QStringLiteral("__orv.dirty = %1").arg(dirty ? u"true" : u"false"));
    m_state.dirty = dirty;
    // A key from before would otherwise keep the document dirty until the next report, although
    // the caller has just declared it unchanged.
    if (!dirty)
        m_inputPending = false;
}

void WebEngineHtmlEditControl::setBrowseMode(bool browse)
{
    m_browse = browse;
    // Without a loaded document there is no body to switch; the mode waits in m_browse, from which
    // settleLoad sets it.
    if (!m_documentUrl.isEmpty() && !m_loading)
        post(QStringLiteral("__orv.setEditable(%1)").arg(browse ? u"false" : u"true"));
}

void WebEngineHtmlEditControl::saveToFile(const QString& fileName)
{
    // Read before the file is opened and cut to nothing, so a page that does not answer leaves an
    // existing file as it was.
    const QByteArray bytes = QByteArray("\xEF\xBB\xBF") + documentHtml().toUtf8();
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
        throw EOrvanto("Impossibile salvare il testo HTML nel file " + orv::text::toWin1252(fileName) + ".");
}

// Only starts the printing; the result comes as pdfPrinted with the file name. The pictures are
// collected first, which can wait for the page and throw.
void WebEngineHtmlEditControl::startPrintToPdf(const QString& fileName, const QPageLayout& page)
{
    collectPastedImages();
    m_page->printToPdf(fileName, page);
}

bool WebEngineHtmlEditControl::printToPdf(const QString& fileName, const QPageLayout& page)
{
    auto done = std::make_shared<bool>(false);
    auto success = std::make_shared<bool>(false);
    // Connected before the printing starts, and matched by name, since another print of this
    // control may finish during the wait.
    const auto c = connect(this, &WebEngineHtmlEditControl::pdfPrinted, this,
                           [fileName, done, success](const QString& path, bool ok) {
                               if (path != fileName)
                                   return;
                               *done = true;
                               *success = ok;
                           });
    startPrintToPdf(fileName, page);
    const bool finished = awaitPage([done] { return *done; }, loadTime());
    disconnect(c);
    // False stands for a failed print as well as for one not finished in time; in the second case
    // the page may still write the file later.
    return finished && *success;
}

} // namespace orv::htmledit
