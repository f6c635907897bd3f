// A stand-in for the online map service's JavaScript API, for tests only. It offers the members
// the map page uses and hooks (window.__fake) with which a test fires map clicks and marker drags,
// scripts the geocoder's answers and reads the map's centre and zoom and the marker.
(function () {
  'use strict';

  var fake = {
    map: null,
    marker: null, // the draggable marker
    markers: [],
    // The next geocoder answer: {status, results: [{formatted_address, lat, lng}], delay}.
    nextGeocode: null,
    // Every geocoding request: {address} or {latLng: [lat, lng]}.
    geocodeRequests: [],
    // Known places {lat, lng, address, search}: without a scripted next answer, a point of one of
    // them is answered with its address and its search text with its point.
    places: [],
    // While true, answers wait in heldAnswers (oldest first) until answerHeld(i) gives one.
    holdAnswers: false,
    heldAnswers: []
  };
  window.__fake = fake;

  function LatLng(lat, lng) {
    this.__lat = Number(lat);
    this.__lng = Number(lng);
  }
  LatLng.prototype.lat = function () { return this.__lat; };
  LatLng.prototype.lng = function () { return this.__lng; };
  LatLng.prototype.toString = function () { return '(' + this.__lat + ', ' + this.__lng + ')'; };

  var listeners = [];
  function addListener(instance, eventName, handler) {
    var entry = {instance: instance, eventName: eventName, handler: handler};
    listeners.push(entry);
    return entry;
  }
  function trigger(instance, eventName, event) {
    listeners.slice().forEach(function (entry) {
      if (entry.instance === instance && entry.eventName === eventName) {
        entry.handler.call(instance, event);
      }
    });
  }

  function Map(div, options) {
    this.__div = div;
    this.__center = options.center;
    this.__zoom = options.zoom;
    this.mapTypeId = options.mapTypeId;
    div.style.position = 'relative';
    div.style.overflow = 'hidden';
    div.style.background = '#e8ecef';
    div.style.backgroundImage =
      'linear-gradient(#d0d6da 1px, transparent 1px), linear-gradient(90deg, #d0d6da 1px, transparent 1px)';
    div.style.backgroundSize = '40px 40px';
    // Like the service's own map, the map takes the keyboard in a layer of its own over the
    // whole map (arrow keys pan it).
    var keys = document.createElement('div');
    keys.id = 'fake_keys';
    keys.tabIndex = 0;
    keys.setAttribute('role', 'region');
    keys.setAttribute('aria-roledescription', '地図');
    keys.style.cssText = 'position:absolute;left:0;top:0;right:0;bottom:0';
    div.appendChild(keys);
    var self = this;
    keys.addEventListener('keydown', function (e) {
      var step = {ArrowLeft: [0, -1], ArrowRight: [0, 1], ArrowUp: [1, 0], ArrowDown: [-1, 0]}[e.key];
      if (step) {
        e.preventDefault();
        self.setCenter(new LatLng(self.__center.lat() + step[0] * 0.5, self.__center.lng() + step[1] * 0.5));
      }
    });
    var label = document.createElement('div');
    label.style.cssText = 'position:absolute;left:6px;bottom:4px;font:11px sans-serif;color:#556';
    div.appendChild(label);
    this.__label = label;
    // Like the service's own map, a link to its terms of use in the bottom right corner.
    var terms = document.createElement('a');
    terms.id = 'fake_terms';
    terms.href = 'https://www.google.com/intl/ja_US/help/terms_maps.html';
    terms.target = '_blank';
    terms.textContent = '利用規約';
    terms.style.cssText = 'position:absolute;right:4px;bottom:4px;font:11px sans-serif;color:#444;' +
      'background:#fff;padding:2px 6px';
    // A click on it is not a click on the map.
    terms.addEventListener('click', function (e) { e.stopPropagation(); });
    div.appendChild(terms);
    fake.map = this;
    // A real mouse click on the map is a map click at that point.
    div.addEventListener('click', function (e) {
      var box = div.getBoundingClientRect();
      trigger(self, 'click', {latLng: self.__fromPixel(e.clientX - box.left, e.clientY - box.top)});
    });
    this.__draw();
  }
  Map.prototype.setCenter = function (latLng) { this.__center = latLng; this.__draw(); };
  Map.prototype.getCenter = function () { return this.__center; };
  Map.prototype.setZoom = function (zoom) { this.__zoom = zoom; this.__draw(); };
  Map.prototype.getZoom = function () { return this.__zoom; };
  // Pixels of a point from the top left corner (plain degrees scaled by the zoom).
  Map.prototype.__toPixel = function (latLng) {
    var perDegree = 256 * Math.pow(2, this.__zoom) / 360;
    return {
      x: this.__div.clientWidth / 2 + (latLng.lng() - this.__center.lng()) * perDegree,
      y: this.__div.clientHeight / 2 - (latLng.lat() - this.__center.lat()) * perDegree
    };
  };
  Map.prototype.__fromPixel = function (x, y) {
    var perDegree = 256 * Math.pow(2, this.__zoom) / 360;
    return new LatLng(this.__center.lat() - (y - this.__div.clientHeight / 2) / perDegree,
                      this.__center.lng() + (x - this.__div.clientWidth / 2) / perDegree);
  };
  Map.prototype.__draw = function () {
    this.__label.textContent = 'test map  centre ' + this.__center.lat() + ', ' + this.__center.lng() +
      '  zoom ' + this.__zoom;
    if (fake.marker && fake.marker.__map === this) {
      fake.marker.__draw();
    }
  };

  function Marker(options) {
    this.position = options.position;
    this.draggable = !!options.draggable;
    this.__map = null;
    this.__drawn = null;
    this.__element = null;
    this.title = options.title === undefined ? '' : String(options.title);
    this.icon = options.icon || null;
    fake.markers.push(this);
    if (this.draggable) {
      fake.marker = this;
    }
    if (options.map) {
      this.setMap(options.map);
    }
  }
  Marker.prototype.setPosition = function (latLng) { this.position = latLng; this.__draw(); };
  Marker.prototype.getPosition = function () { return this.position; };
  Marker.prototype.setMap = function (map) {
    this.__map = map;
    this.__draw();
  };
  Marker.prototype.getMap = function () { return this.__map; };
  // Like the service, the marker is drawn at its position when it is (re)attached or moved
  // through setPosition; a bare assignment to position is drawn only at the next setMap.
  Marker.prototype.__draw = function () {
    if (this.__element) {
      this.__element.remove();
      this.__element = null;
    }
    this.__drawn = null;
    if (!this.__map) {
      return;
    }
    var at = this.__map.__toPixel(this.position);
    var pin = document.createElement('div');
    pin.id = 'fake_marker';
    var colour = this.icon && this.icon.fillColor ? this.icon.fillColor : '#e53935';
    pin.style.cssText = 'position:absolute;width:22px;height:22px;margin:-30px 0 0 -11px;' +
      'background:' + colour + ';border:2px solid #333;border-radius:50% 50% 50% 0;transform:rotate(-45deg);' +
      'box-shadow:1px 1px 3px rgba(0,0,0,.4)';
    pin.title = this.title;
    pin.style.left = at.x + 'px';
    pin.style.top = at.y + 'px';
    this.__map.__div.appendChild(pin);
    this.__element = pin;
    this.__drawn = this.position;
  };

  function Geocoder() {
  }
  function placeAnswer(request) {
    var found = fake.places.filter(function (p) {
      if ('latLng' in request) {
        return Math.abs(p.lat - request.latLng.lat()) < 1e-9 && Math.abs(p.lng - request.latLng.lng()) < 1e-9;
      }
      return p.search === request.address;
    })[0];
    return found ? {status: 'OK', results: [{formatted_address: found.address, lat: found.lat, lng: found.lng}]} : null;
  }
  Geocoder.prototype.geocode = function (request, callback) {
    var recorded = {};
    if ('address' in request) {
      recorded.address = request.address;
    }
    if ('latLng' in request) {
      recorded.latLng = [request.latLng.lat(), request.latLng.lng()];
    }
    recorded.keys = Object.keys(request);
    fake.geocodeRequests.push(recorded);
    var answer = fake.nextGeocode || placeAnswer(request) || {status: 'ZERO_RESULTS', results: []};
    fake.nextGeocode = null;
    var results = (answer.results || []).map(function (r) {
      return {formatted_address: r.formatted_address, geometry: {location: new LatLng(r.lat, r.lng)}};
    });
    var deliver = function () { callback(results, answer.status); };
    if (fake.holdAnswers) {
      fake.heldAnswers.push(deliver);
      return;
    }
    setTimeout(deliver, answer.delay || 0);
  };

  window.google = {
    maps: {
      LatLng: LatLng,
      Map: Map,
      Marker: Marker,
      Geocoder: Geocoder,
      GeocoderStatus: {
        OK: 'OK',
        ZERO_RESULTS: 'ZERO_RESULTS',
        OVER_QUERY_LIMIT: 'OVER_QUERY_LIMIT',
        REQUEST_DENIED: 'REQUEST_DENIED',
        INVALID_REQUEST: 'INVALID_REQUEST',
        UNKNOWN_ERROR: 'UNKNOWN_ERROR',
        ERROR: 'ERROR'
      },
      SymbolPath: {CIRCLE: 0, FORWARD_CLOSED_ARROW: 1, FORWARD_OPEN_ARROW: 2, BACKWARD_CLOSED_ARROW: 3,
                   BACKWARD_OPEN_ARROW: 4},
      MapTypeId: {ROADMAP: 'roadmap', SATELLITE: 'satellite', HYBRID: 'hybrid', TERRAIN: 'terrain'},
      event: {addListener: addListener, trigger: trigger}
    }
  };

  // ---- Test hooks ----
  // Gives the held answer at index (0: the oldest) now; true when there was one.
  fake.answerHeld = function (index) {
    var deliver = fake.heldAnswers.splice(index || 0, 1)[0];
    if (!deliver) {
      return false;
    }
    deliver();
    return true;
  };
  fake.click = function (lat, lng) {
    trigger(fake.map, 'click', {latLng: new LatLng(lat, lng)});
  };
  // Drags the marker through the points ([lat, lng] each): one drag event per point.
  fake.drag = function (points) {
    var marker = fake.marker;
    trigger(marker, 'dragstart', {latLng: marker.position});
    points.forEach(function (p) {
      var latLng = new LatLng(p[0], p[1]);
      marker.setPosition(latLng);
      trigger(marker, 'drag', {latLng: latLng});
    });
    trigger(marker, 'dragend', {latLng: marker.position});
  };
  // The markers on the map that cannot be dragged: [lat, lng, title, fill colour] each.
  fake.fixedMarkers = function () {
    return fake.markers.filter(function (m) { return !m.draggable && m.__map; }).map(function (m) {
      return [m.position.lat(), m.position.lng(), m.title, m.icon && m.icon.fillColor ? m.icon.fillColor : ''];
    });
  };
  fake.center = function () { return [fake.map.getCenter().lat(), fake.map.getCenter().lng()]; };
  fake.zoom = function () { return fake.map.getZoom(); };
  // The marker's position member, and where it was last drawn (null when not drawn).
  fake.markerPosition = function () { return [fake.marker.position.lat(), fake.marker.position.lng()]; };
  fake.markerDrawnAt = function () {
    var d = fake.marker.__drawn;
    return d ? [d.lat(), d.lng()] : null;
  };
})();
