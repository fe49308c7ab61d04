/* The graphics system's C API. Every call works on one process-wide database of segments.
 * Errors and warnings go to the error display (stderr, one line each, unless switched off by
 * HC_Define_System_Options) and to the error handler (HoopsSystem.h); the call then does
 * nothing, except that a refused Show call leaves an empty answer in a buffer it was given and
 * a refused call that returns a key returns -1. Keys are positive and never reused. */
#pragma once

#include <hoops/HoopsExport.h>

#include <stdint.h>

typedef int64_t HC_KEY;

typedef struct {
    float x, y, z;
} HC_POINT;

/* The longest answer a Show call writes: at most HC_MAX_ANSWER bytes and the zero. A longer
 * answer is cut to that length and a warning reported. */
#define HC_MAX_ANSWER 2999

#ifdef __cplusplus
extern "C" {
#endif

/* Segments. Names are relative to the innermost open segment (to the root "/" when none is
 * open); a name starting with "/" is absolute; parts are separated by "/" and "." names the
 * segment the name is relative to. Opening a key that names no segment, closing with nothing
 * open, and deleting the root or a segment that is open or holds an open one are errors. */
HOOPS_API void HC_Open_Segment_By_Key(HC_KEY key);
HOOPS_API HC_KEY HC_Open_Segment(const char* name); /* creates it when missing */
HOOPS_API HC_KEY HC_Create_Segment(const char* name);
HOOPS_API void HC_Close_Segment(void);
HOOPS_API void HC_Delete_By_Key(HC_KEY key);
HOOPS_API int HC_Show_Existence_By_Key(HC_KEY key); /* 1 if the key names an entity */
HOOPS_API HC_KEY HC_Show_Owner_By_Key(HC_KEY key);  /* owning segment; -1 if none */

/* Attributes of the open segment. Option texts are checked whole against the known options of
 * their kind; a text that does not parse or names an unknown option sets nothing. A set merges
 * into what the segment holds. The line weight must be finite and not negative. */
HOOPS_API void HC_Set_Rendering_Options(const char* list);
HOOPS_API void HC_Set_Heuristics(const char* list);
HOOPS_API void HC_Set_Line_Weight(double weight);
HOOPS_API void HC_Set_Driver_Options(const char* list);
/* Colours of the geometry in the open segment and below: "faces = red, lines = (r = 0.2,
 * g = 0.3, b = 1), markers = black, edges = black" (edges: the boundaries of shell faces). A colour
 * is a name (see hoops::NamedColor) or all three levels r, g and b from 0 to 1, with a
 * transmission from 0 (opaque, the default) to 1 (clear) if it is to be seen through:
 * "faces = (r = 1, g = 0, b = 0, transmission = 0.5)". */
HOOPS_API void HC_Set_Color(const char* list);
/* Which geometry of the open segment and below is drawn: "faces = on, edges = off, lines,
 * no markers". Faces, lines and markers are drawn and the edges of shell faces are not,
 * unless a segment says otherwise. */
HOOPS_API void HC_Set_Visibility(const char* list);

/* Geometry in the open segment; every coordinate must be finite. A polyline has 2 points or
 * more, a shell 1 or more. face_list: for each face its point count (3 or more), then the
 * indices of its points. A face may be concave. A negative count -n (n of 3 or more) starts a
 * hole of n corners in the face before it; a face may have several holes. */
HOOPS_API HC_KEY HC_Insert_Polyline(int count, const HC_POINT* points);
HOOPS_API HC_KEY HC_Insert_Marker(double x, double y, double z);
HOOPS_API HC_KEY HC_Insert_Shell(int point_count, const HC_POINT* points, int face_list_length,
                                 const int* face_list);

/* The bounding cuboid of the named segment below the open one, over its geometry and
 * subsegments. Returns 1 and writes min and max when there is geometry; 0 (writing nothing)
 * otherwise. */
HOOPS_API int HC_Compute_Circumcuboid(const char* segment, HC_POINT* min, HC_POINT* max);

/* Queries: the answer buffers have no length; see HC_MAX_ANSWER. */
HOOPS_API void HC_Show_Driver_Options(char* options);
/* driver: "." for the open segment, or a segment name. Items of the headless driver: "alive",
 * "exists", "driver config", "driver config id", "driver config version", "driver type",
 * "driver version", "display", "display type". */
HOOPS_API void HC_Show_Device_Info(const char* driver, const char* item, char* data);
HOOPS_API void HC_Show_System_Options(char* list);

/* System options: "errors", "warnings", "fatal errors" (each may be "= off" or "no ..."). */
HOOPS_API void HC_Define_System_Options(const char* list);

#ifdef __cplusplus
}
#endif
