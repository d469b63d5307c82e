// The shared hidden OpenGL context: the main window's context in which fonts build their outline display lists.
#pragma once

namespace mdlt {
class cGlRenderContext;
}

// The context is the main window's (it creates it at start and deletes it at shut-down); the
// drawing layer only keeps a pointer to it. Every page context shares its objects with it, so the
// lists built there can be called from any page. Null until one is installed: fonts then build
// their lists in whatever context is current. User-interface thread only.
mdlt::cGlRenderContext *SharedGlContext();
// Installs the shared context (not owned; null: none) and answers the one it replaces. The caller
// that replaces a context holding font lists goes through SwitchFontContext instead.
mdlt::cGlRenderContext *SetSharedGlContext(mdlt::cGlRenderContext *context);
