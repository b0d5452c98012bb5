#pragma once

/// Makes every SeatPlanView known to assistive technology as a list with one
/// item per seat, each read with its state ("Posto 12, prenotato a Mario
/// Rossi"), selectable, focused where the keyboard is, and pressed to book
/// it. Safe to call more than once; a screen that shows a plan calls it.
void InstallSeatPlanAccessibility();
