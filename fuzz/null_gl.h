#pragma once
// A do-nothing OpenGL for the fuzz harnesses: InstallNullGL fills the
// binding's table with functions that change no state worth the name and
// draw nothing, but read (and, for the scaling and query calls, write) every
// byte a driver would: a texture upload reads width x height x components
// bytes under the current unpack alignment, glDrawElements reads its indices
// and, for every index, the element of each enabled client array, the
// immediate-mode calls read their 2, 3 or 4 floats. So AddressSanitizer sees
// a reader hand OpenGL a buffer that is too short, as a real driver would
// find out by crashing.
namespace moxa::fuzz {

void InstallNullGL();

}  // namespace moxa::fuzz
