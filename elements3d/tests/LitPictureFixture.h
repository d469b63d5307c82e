// Headless pictures of elements drawn lit: light 0 (a direction in eye space, diffuse 0.8 over an
// ambient 0.2), colour material on both sides, depth test, an orthographic box turned about x then
// y, and the clip matrix the elements measure their size on screen with (given back after).
#pragma once

#include "DrawModes.h"
#include "GlTestFixture.h"
#include "cGlTrapCall.h"
#include "cMatrix3D.h"
#include "cVIEW_PARAM3D.h"

#include <epoxy/gl.h>

class cLitPictureFixture : public mdlt::testing::GlTestFixture {
protected:
  struct cScene {
    int width, height;
    double halfWidth, halfHeight; // of the orthographic box
    float light[4];
    double tiltX, turnY; // degrees
    float clear[3];
  };
  virtual cScene Scene() const = 0;

  mdlt::HeadlessGlOptions Options() const override { return {Scene().width, Scene().height, 0}; }
  void SetUp() override
  {
    GlTestFixture::SetUp();
    const cScene scene = Scene();
    RegisterOglDrawModes();
    glViewport(0, 0, scene.width, scene.height);
    glClearColor(scene.clear[0], scene.clear[1], scene.clear[2], 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-scene.halfWidth, scene.halfWidth, -scene.halfHeight, scene.halfHeight, -20, 20);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const float diffuse[] = {0.8f, 0.8f, 0.8f, 1}, ambient[] = {0.2f, 0.2f, 0.2f, 1};
    glLightfv(GL_LIGHT0, GL_POSITION, scene.light);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glRotated(scene.tiltX, 1, 0, 0);
    glRotated(scene.turnY, 0, 1, 0);
    cMatrix3D modelView, projection;
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView.m);
    glGetDoublev(GL_PROJECTION_MATRIX, projection.m);
    oldClip = CurrentViewMatrices.clip;
    CurrentViewMatrices.clip = modelView;
    Matrix3DMultiply(CurrentViewMatrices.clip, projection);
  }
  void TearDown() override
  {
    SetDrawMode(0);
    CurrentViewMatrices.clip = oldClip;
    glDisable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_DEPTH_TEST);
    GlTestFixture::TearDown();
  }
  cMatrix3D oldClip;
};
