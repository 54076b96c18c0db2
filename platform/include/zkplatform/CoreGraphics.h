// The geometry records of the graphics interface that the editor's controller and renderers
// pass around: points, sizes and rectangles in points (double precision).
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef double CGFloat;

typedef struct CGPoint {
    CGFloat x;
    CGFloat y;
} CGPoint;

typedef struct CGSize {
    CGFloat width;
    CGFloat height;
} CGSize;

typedef struct CGRect {
    CGPoint origin;
    CGSize size;
} CGRect;

static inline CGPoint CGPointMake(CGFloat x, CGFloat y) {
    CGPoint p = {x, y};
    return p;
}

static inline CGSize CGSizeMake(CGFloat w, CGFloat h) {
    CGSize s = {w, h};
    return s;
}

static inline CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat w, CGFloat h) {
    CGRect r = {{x, y}, {w, h}};
    return r;
}

static inline CGFloat CGRectGetMinX(CGRect r) {
    return r.origin.x;
}
static inline CGFloat CGRectGetMinY(CGRect r) {
    return r.origin.y;
}
static inline CGFloat CGRectGetMaxX(CGRect r) {
    return r.origin.x + r.size.width;
}
static inline CGFloat CGRectGetMaxY(CGRect r) {
    return r.origin.y + r.size.height;
}
static inline CGFloat CGRectGetMidX(CGRect r) {
    return r.origin.x + 0.5 * r.size.width;
}
static inline CGFloat CGRectGetMidY(CGRect r) {
    return r.origin.y + 0.5 * r.size.height;
}
static inline CGFloat CGRectGetWidth(CGRect r) {
    return r.size.width;
}
static inline CGFloat CGRectGetHeight(CGRect r) {
    return r.size.height;
}

// Shrinks the rectangle by dx on the left and right and dy on the top and bottom.
static inline CGRect CGRectInset(CGRect r, CGFloat dx, CGFloat dy) {
    return CGRectMake(r.origin.x + dx, r.origin.y + dy, r.size.width - 2 * dx,
                      r.size.height - 2 * dy);
}

static inline int CGRectContainsPoint(CGRect r, CGPoint p) {
    return p.x >= r.origin.x && p.x < r.origin.x + r.size.width && p.y >= r.origin.y &&
           p.y < r.origin.y + r.size.height;
}

#ifdef __cplusplus
}
#endif
