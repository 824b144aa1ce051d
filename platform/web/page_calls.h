/*
 * Declares the C-linkage calls through which the browser build's window, sound, picture and page
 * code reaches the page's script. Yes-or-no values cross as int, and text the script returns is a
 * heap buffer the C++ caller frees.
 */
#pragma once
// The page side's functions (page_library.js), for platform/web/ only.
extern "C" {
char* moxa_page_query(const char* name);
void moxa_page_debug(const char* text);
void moxa_page_error(const char* caption, const char* text);
void moxa_page_loading_shown();
void moxa_page_frame(double frame, double time);
void moxa_page_ended(int status);
void moxa_canvas_set_size(int width, int height);
int moxa_canvas_width();
int moxa_canvas_height();
// 0 means no context; CreateGLContext then asks moxa_gl_glue_error for the reason.
int moxa_gl_create_context(int alpha, int depth, int stencil);
char* moxa_gl_glue_error();
void moxa_gl_present();
int moxa_screen_width();
int moxa_screen_height();
int moxa_fullscreen();
int moxa_set_fullscreen(int on);
void moxa_listen_keys(void (*callback)(int key, int shift, int alt, int repeat));
int moxa_audio_available();
// Callers treat handle 0 as no stream.
int moxa_audio_create(const char* path);
int moxa_audio_play(int handle, double seconds);
double moxa_audio_position(int handle);
int moxa_audio_playing(int handle);
int moxa_audio_seek(int handle, double seconds);
int moxa_audio_pause(int handle, int paused);
void moxa_audio_stop_all();
void moxa_audio_free_all();
void moxa_page_step_time(double milliseconds);
void moxa_page_mark(const char* name);
int moxa_page_data_state();
char* moxa_page_data_error();
void moxa_prepare_picture(const unsigned char* data, int size);
int moxa_pictures_pending();
// Null when not decoded; otherwise four bytes per pixel, which DecodeJpeg frees.
unsigned char* moxa_decode_prepared_picture(const unsigned char* data, int size, int* width, int* height);
}
