/*
 * Shows a compiled-in XPM picture as a control. SetProperty only records the picture and the
 * stretch flag; Loaded turns them into an FLTK image, so both must be set before it runs, in
 * either order.
 */
#include "platform/image.h"

#include <FL/Fl_Pixmap.H>
#include <FL/Fl_RGB_Image.H>

#include <memory>

#include "platform/colours.h"
#include "platform/pictures.h"

namespace tamblor {

struct ImageView : Fl_Widget {
  explicit ImageView(TImage&) : Fl_Widget(0, 0, 0, 0) {}

  void draw() override {
    if (shown) shown->draw(x(), y(), w(), h());
  }

  const char* const* xpm = nullptr;
  // Owned by the view, as the images Loaded works from end with that call; null until then, and
  // draw() paints nothing.
  std::unique_ptr<Fl_Image> shown;
};

TImage::TImage() = default;

void TImage::SetProperty(const PropertyEntry& property, DefinitionContext& context) {
  if (property.name == "Picture")
    view().xpm = PictureNamed(property.value.Text());
  else if (property.name == "Stretch")
    Stretch = property.value.Boolean();
  else
    TControl::SetProperty(property, context);
}

void TImage::Loaded() {
  if (!view().xpm) return;
  Fl_Pixmap pixmap(view().xpm);
  Fl_RGB_Image picture(&pixmap, FlColour(Color()));
  // FLTK's copy() of an RGB image samples the nearest source pixel.
  view().shown.reset(Stretch ? picture.copy(Width(), Height()) : picture.copy());
  Refresh();
}

}  // namespace tamblor
