// The floor for start-up: a bare program that opens an SDL2 window of the
// demo's size with an OpenGL context (no profile asked for, so a legacy
// context made from the window's visual, as the demo's), clears it, swaps
// once and exits. The start-up benchmark runs it side by side with the demo.
// It is a measuring stick, not part of the demo, so it talks to SDL and
// OpenGL directly.
#include <SDL.h>
#include <SDL_opengl.h>

#include <cstdio>

int main() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "bare_gl: %s\n", SDL_GetError());
    return 1;
  }
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_Window* window = SDL_CreateWindow("bare", 0, 0, 640, 480, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
  SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
  if (context == nullptr) {
    std::fprintf(stderr, "bare_gl: %s\n", SDL_GetError());
    return 1;
  }
  auto clearColor = reinterpret_cast<void (*)(float, float, float, float)>(SDL_GL_GetProcAddress("glClearColor"));
  auto clear = reinterpret_cast<void (*)(unsigned)>(SDL_GL_GetProcAddress("glClear"));
  auto finish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
  clearColor(0.0f, 0.0f, 0.0f, 1.0f);
  clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  SDL_GL_SwapWindow(window);
  finish();
  // The start-up benchmark times the process from spawn to this line.
  std::fputs("presented\n", stderr);
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
