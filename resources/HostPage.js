// The script both map pages share: the reports the page writes to the host (window.external)
// and the functions the host calls that do not depend on the map service, and what the page
// does alike on either map. Each part below is written into a page at build time in place of
// a line "@HOST_SCRIPT <name>@", indented as that line is (resources/WritePage.cmake); a part
// runs from its line "// @part <name>" to the next such line.

// @part start-place
// The host replaces this element's text when it writes the page: where the map opens (the
// place the form holds, when it holds one).
var startPlace = { "lat": 35.6894, "lng": 139.6917 };

// @part page-state
var geocoder;
var map;
var MyMarker;

// @part offline
// Said in the panel when the map cannot load (no network, the service not answering); the rest
// of the tool works without the map.
function showOffline(on) {
  var note = document.getElementById("pelmor-offline");
  if (note) {
    note.style.display = on ? "block" : "none";
  }
}

// @part keyboard
// The place by keyboard. While the map itself has the keyboard (not one of its buttons or
// links, whose keys are their own), a cross marks its centre, and Enter or Space takes that
// point as a click takes the point clicked: the same report, through the same function.
var mapControls = "a, button, input, select, textarea, [role=button], [role=link], [role=menuitem]";

function isMapItself(element) {
  var canvas = document.getElementById("map_canvas");
  return !!map && element instanceof Element && canvas.contains(element) && !element.closest(mapControls);
}

function showCentreMark(on) {
  document.getElementById("pelmor-centre").style.display = on ? "block" : "none";
}

function takeKeyboardPlace(event) {
  var enter = event.key === "Enter";
  var space = event.key === " ";
  if (!(enter || space) || event.altKey || event.ctrlKey || event.metaKey || event.shiftKey || event.isComposing
      || !isMapItself(event.target)) {
    return;
  }
  event.preventDefault();
  // A key held down takes the place once.
  if (!event.repeat) {
    takePlace(map.getCenter());
  }
}

function watchMapKeys() {
  var canvas = document.getElementById("map_canvas");
  canvas.addEventListener("focusin", function(event) { showCentreMark(isMapItself(event.target)); });
  canvas.addEventListener("focusout", function() { showCentreMark(false); });
  // The window losing the keyboard (another control of the program, another program) takes it
  // from the map as well.
  window.addEventListener("blur", function() { showCentreMark(false); });
  window.addEventListener("focus", function() { showCentreMark(isMapItself(document.activeElement)); });
  canvas.addEventListener("keydown", takeKeyboardPlace);
}

// @part client-places
// Where the client's editions are set now: [{lat, lng, title}], each drawn as a marker of its
// own colour that cannot be dragged, named in its tooltip. Kept until the map exists; the host
// writes the first ones into the start element (window.clientPlaces).
var clientPlaces = Array.isArray(window.clientPlaces) ? window.clientPlaces : [];
var clientMarkers = [];

// @part show-client-places
function showClientPlaces(places) {
  clientPlaces = Array.isArray(places) ? places : [];
  drawClientPlaces();
  return true;
}

// @part reports
// A longitude within -180..180: a map shown wider than the earth gives points east of the
// antimeridian as 184.99 and the like; the place is the same, the number is not.
function wrapLongitude(x) {
  if (!isFinite(x) || (x >= -180 && x <= 180)) {
    return x;
  }
  return x - 360 * Math.round(x / 360);
}

function writexy(x, y) {
  external.Caption = "p:" + wrapLongitude(x) + "," + y;
  return true;
}

// An address report names the point it answers, as a position report writes it: answers come
// late, and the host takes one only for the point its fields hold.
function writeAddress(x, y, address) {
  external.Caption = "a:" + wrapLongitude(x) + "," + y + " " + address;
}

// @part address-failure
// The status names the service's word; the line under it says it in Japanese and what to do.
var addressFailureHints = {
  ERROR: "（通信エラー）地図のサービスに接続できません。インターネットへの接続を確かめて、もう一度「詳細取得」を押してください。",
  ZERO_RESULTS: "（住所なし）この地点の住所が見つかりません。陸の上の地点を選んで、もう一度「詳細取得」を押してください。",
  OVER_QUERY_LIMIT: "（接続制限）問い合わせが多すぎます。しばらく待ってから、もう一度「詳細取得」を押してください。",
  REQUEST_DENIED: "（利用不可）地図のサービスが問い合わせを受け付けません。「地図連動」のチェックを外し、住所を入力して「検索」を押してください。",
  INVALID_REQUEST: "（不正なリクエスト）地点を選び直して、もう一度「詳細取得」を押してください。"
};

function addressFailure(status) {
  var hint = Object.prototype.hasOwnProperty.call(addressFailureHints, status)
    ? addressFailureHints[status]
    : "（不明）しばらく待ってから、もう一度「詳細取得」を押してください。";
  return "住所取得の失敗  理由: " + status + "\n" + hint;
}

// @part start
// The page starts once it has loaded. A listener rather than the body's onload attribute: the
// page's content security policy lets no inline event handler run.
window.addEventListener("load", initialize);
