<?xml version="1.0" encoding="UTF-8"?>
<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml" xmlns:jshis="http://www.j-shis.bosai.go.jp/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
  <gml:boundedBy><gml:Envelope srsName="EPSG:4326"><gml:lowerCorner>139.6875 35.6875</gml:lowerCorner><gml:upperCorner>139.69375 35.691666</gml:upperCorner></gml:Envelope></gml:boundedBy>
  <gml:featureMember>
    <jshis:Mesh>
      <jshis:JCODE>5339452932</jshis:JCODE>
      <jshis:AVS>413</jshis:AVS>
      <jshis:ARV>1.402</jshis:ARV>
    </jshis:Mesh>
  </gml:featureMember>
</gml:FeatureCollection>
