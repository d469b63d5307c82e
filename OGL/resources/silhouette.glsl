// Vertex stage: the fixed-function position, texture coordinate 0 through its matrix, and the
// eye-space normal turned towards the viewer.
varying vec3 eyeNormal;

void main()
{
  gl_Position = ftransform();
  gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;
  vec3 n = gl_NormalMatrix * gl_Normal;
  vec4 eyePosition = gl_ModelViewMatrix * gl_Vertex;
  if (dot(n, eyePosition.xyz) > 0.0)
    n = -n;
  eyeNormal = n;
}
!FRAGMENT
// Fragment stage. have_tex 0: the unit normal as a colour. have_tex 1: grey from the normal
// differences across one texel diagonal of the captured normals and the depth mark in alpha.
uniform sampler2D tex;
uniform int have_tex;
uniform vec2 dxdy;
uniform int nLight;
varying vec3 eyeNormal;

void main()
{
  if (have_tex == 0) {
    vec3 n = normalize(eyeNormal);
    gl_FragColor = vec4(0.5 * (vec3(1.0) + n), 1.0);
  } else {
    vec2 p0 = gl_TexCoord[0].st;
    vec2 p1 = p0 + dxdy;
    vec4 c00 = texture2D(tex, p0);
    vec3 va = c00.rgb - texture2D(tex, p1).rgb;
    vec3 vb = texture2D(tex, vec2(p1.x, p0.y)).rgb - texture2D(tex, vec2(p0.x, p1.y)).rgb;
    float g = 1.0 - (c00.a + max(length(va), length(vb)));
    gl_FragColor = vec4(g, g, g, g);
  }
}
