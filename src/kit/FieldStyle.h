#pragma once

class QLineEdit;

/// Has the field's frame and background drawn by the program's style once
/// for each size and state, then copied: a text field is repainted on every
/// key, every blink of its cursor and every opening of its dialog, and the
/// style's rounded, smoothed frame is most of that work. It looks exactly
/// as the style draws it.
void UseCachedFieldPanel(QLineEdit* field);
