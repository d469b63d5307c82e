// A double of the creation forms: each form answers through a function the test sets (Cancel
// when none), and every form asked is recorded by its title.
#pragma once

#include "CreationForms.h"
#include "MessageBox.h"
#include "cConstruct.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// One record per call that reaches the double. AskNumber puts its prompt in format, and the forms
// without a text format leave it empty. Form is the one call that fills owner; the others that
// receive an owner drop it.
struct cAskedForm {
  std::string title, format;
  void *owner = nullptr; // of a generated form (null: the main window)
};

class cFormsDouble : public cCreationForms {
public:
  // Installs itself and keeps the forms it replaces for the destructor to put back, so nested
  // doubles must be destroyed in the reverse order of their creation.
  cFormsDouble() { previous = SetCreationForms(this); }
  ~cFormsDouble() override { SetCreationForms(previous); }

  bool Form(void *owner, int, const char *title, const char *format, const std::vector<DialogTarget> &targets) override
  {
    asked.push_back({title, format, owner});
    // The call is recorded before it is answered, so a cancelled form still appears in asked. An
    // unset std::function converts to false, which reads as Cancel and leaves the targets
    // untouched.
    return form && form(title, format, targets);
  }
  bool AskNumber(const char *title, const char *prompt, double &value) override
  {
    asked.push_back({title, prompt});
    return number && number(value);
  }
  bool Disc(cDiscValues &values, void *) override
  {
    asked.push_back({"disc", ""});
    return disc && disc(values);
  }
  bool Cone(cConeValues &values, void *) override
  {
    asked.push_back({"cone", ""});
    return cone && cone(values);
  }
  bool AxisAngle(double &degrees, bool twoD) override
  {
    // The title is the sole trace of twoD, as the angle function is not told which of the two was
    // asked.
    asked.push_back({twoD ? "angle 2D" : "angle 3D", ""});
    return angle && angle(degrees);
  }
  bool RegularPolygon2D(float &radius, int &sides) override
  {
    asked.push_back({"regular polygon", ""});
    return polygon && polygon(radius, sides);
  }
  bool Rectangle2D(float &width, float &height, void *) override
  {
    asked.push_back({"rectangle", ""});
    return rectangle && rectangle(width, height);
  }
  bool Tube(float &diameter, int32_t &flags) override
  {
    asked.push_back({"tube", ""});
    return tube && tube(diameter, flags);
  }

  std::vector<cAskedForm> asked;
  std::function<bool(const std::string &, const std::string &, const std::vector<DialogTarget> &)> form;
  std::function<bool(double &)> number;
  std::function<bool(cDiscValues &)> disc;
  std::function<bool(cConeValues &)> cone;
  std::function<bool(double &)> angle;
  std::function<bool(float &, int &)> polygon;
  std::function<bool(float &, float &)> rectangle;
  std::function<bool(float &, int32_t &)> tube;

private:
  cCreationForms *previous = nullptr;
};

// The float target of a form's field, or a failed test.
inline float *FloatTarget(const std::vector<DialogTarget> &targets, size_t i)
{
  // An EXPECT does not leave the function, so the test below must still keep an index out of range
  // away from targets[i].
  EXPECT_LT(i, targets.size());
  if (i >= targets.size() || !std::holds_alternative<float *>(targets[i])) {
    ADD_FAILURE() << "field " << i << " is no number";
    // Static, so that the pointer stays valid after the return: the caller can write through it
    // and the test runs on with its failure recorded.
    static float scratch;
    return &scratch;
  }
  return std::get<float *>(targets[i]);
}
inline bool *BoolTarget(const std::vector<DialogTarget> &targets, size_t i)
{
  // The range is tested first because indexing a vector past its end is undefined.
  if (i >= targets.size() || !std::holds_alternative<bool *>(targets[i])) {
    ADD_FAILURE() << "field " << i << " is no choice";
    static bool scratch;
    return &scratch;
  }
  return std::get<bool *>(targets[i]);
}

// The texts of the boxes shown since the log was cleared.
inline std::vector<std::string> BoxTexts()
{
  std::vector<std::string> texts;
  for (const auto &record : mdlt::MessageBoxLog())
    texts.push_back(record.request.text);
  return texts;
}

inline void SetPoints(cConstruct3D &set, std::initializer_list<cVertex3D> points)
{
  // count serves as the write index and ends as the number of points, so earlier points are
  // replaced. The list must fit in the set's array.
  set.count = 0;
  for (const cVertex3D &p : points)
    set.points[set.count++] = p;
}
inline void SetPoints(cConstruct2D &set, std::initializer_list<cVertex2D> points)
{
  // Same contract as the 3D overload: restart at zero, and pass no more points than the array
  // holds.
  set.count = 0;
  for (const cVertex2D &p : points)
    set.points[set.count++] = p;
}
