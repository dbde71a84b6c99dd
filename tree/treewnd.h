// The tree window: the document's node tree in a container inside the main client.
#pragma once

#include "document/node.h"
#include "platform/pm.h"

// The client window class of the tree frame.
#define WC_TREEWND "VOVudTree"

MRESULT TreeWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// The node window a kind opens in: its client class and frame resource id.
struct NodeWindowKind {
    const char* pszClass;
    ULONG idResources;
};
NodeWindowKind NodeWindowKindOf(ULONG ulKind);

// Shows a node's name where it stands besides the tree: its window's title and, for the
// root, the main window's title ("PM Tavelin - <name>").
void ShowNodeName(NodeRecord* pNode);

// Sets the container's font presentation parameter from the root's font ("%d.%s").
void SetTreeFont(HWND hwndCnr, const FATTRS& fattrs, SHORT sPointSize);
// Sets the container's window attributes for icon view or names only (with tree lines).
void SetTreeView(HWND hwndCnr, BOOL fIcons);
