// Resource, command and control ids of the program, by area.
#pragma once

// Frames and their menus, icons, accelerator tables and help subtables.
#define ID_MAINWND 256 // main window: menu, icon
#define ID_TREEWND 258 // tree window: menu, icon
#define ID_PAGEWND 263 // page window
#define ID_ADDRWND 264 // address book window
#define ID_TODOWND 265 // to-do list window
#define ID_LST2WND 266 // two-column list window

// Icons (pointer resources): the program's own and one per node kind.
#define IDP_PROGRAM 256
#define IDP_TREE 258
#define IDP_BOOK 260
#define IDP_CHAPTER 261
#define IDP_SECTION 262
#define IDP_PAGE 263
#define IDP_ADDRBOOK 264
#define IDP_TODOLIST 265
#define IDP_LIST 266

// Main window menu (256).
#define IDM_FILE 300
#define IDM_NEW 301
#define IDM_OPEN 302
#define IDM_SAVE 303
#define IDM_SAVEAS 304
#define IDM_IMPORT 305 // a new document from a file of another format
#define IDM_EXPORT 306 // the document, or a branch of it, to another format
// The File menu's recent documents, after its other items (made when the menu opens).
#define IDM_RECENTSEP 330
#define IDM_RECENT1 331 // ... IDM_RECENT1 + 7
#define IDM_WINDOW 340  // the Window menu: Cascade, Tile, then the windows inside
#define IDM_CASCADE 341
#define IDM_TILE 342
#define IDM_WINDOWSEP 343
#define IDM_WINDOW1 344 // ... IDM_WINDOW1 + 8
#define IDM_VIEW 310
#define IDM_STATISTICS 311
#define IDM_HELP 390
#define IDM_HELPINDEX 391
#define IDM_HELPGENERAL 392
#define IDM_HELPUSING 393
#define IDM_HELPKEYS 394
#define IDM_ABOUT 399
#define IDH_KEYSHELP 395
#define IDH_UNSAVED 320 // the "*" of unsaved changes
#define IDH_SCREENREADERS 350
#define IDH_APPEARANCE 360 // colours and scale
#define IDH_TASKDONE 729   // marking a to-do task done (720 is the to-do list's Redo)

// Tree window menu (258); the Add items carry the node kind they add.
#define IDM_TREE_ADD 400
#define IDM_ADD_BOOK 260
#define IDM_ADD_CHAPTER 261
#define IDM_ADD_SECTION 262
#define IDM_ADD_PAGE 263
#define IDM_ADD_ADDRBOOK 264
#define IDM_ADD_TODOLIST 265
#define IDM_ADD_LIST 266
#define IDM_TREE_EDIT 410
#define IDM_TREE_CUT 411
#define IDM_TREE_COPY 412
#define IDM_TREE_PASTE 413
#define IDM_TREE_PASTEAFTER 414
#define IDM_TREE_DELETE 415
#define IDM_TREE_DETAIL 416
#define IDM_TREE_FINDDOC 417
#define IDM_TREE_UNDO 418
#define IDM_TREE_REDO 419
#define IDM_TREE_MOVEUP 430   // the current node before its previous sibling
#define IDM_TREE_MOVEDOWN 431 // the current node after its next sibling
#define IDM_TREE_VIEW 420
#define IDM_TREE_ICON 421
#define IDM_TREE_FONT 422

// Page window menu (263).
#define IDM_PAGE_FILE 500
#define IDM_PAGE_IMPORT 502
#define IDM_PAGE_SAVE 503
#define IDM_PAGE_FONT 504
#define IDM_PAGE_EDIT 510
#define IDM_PAGE_CUT 511
#define IDM_PAGE_COPY 512
#define IDM_PAGE_PASTE 513
#define IDM_PAGE_CLEAR 514
#define IDM_PAGE_FIND 515
#define IDM_PAGE_FINDNEXT 516
#define IDM_PAGE_REPLACE 517
#define IDM_PAGE_VIEW 520
#define IDM_PAGE_WRAP 521 // long lines wrap at the window's edge (a program setting)

// The editor of the page window.
#define ID_PAGE_EDITOR 259

// Address book window menu (264).
#define IDM_ADDR_FILE 600
#define IDM_ADDR_IMPORT 601
#define IDM_ADDR_SAVE 602
#define IDM_ADDR_SORT 603
#define IDM_ADDR_FONT 604
#define IDM_ADDR_EDIT 610
#define IDM_ADDR_CUT 611
#define IDM_ADDR_COPY 612
#define IDM_ADDR_PASTE 613
#define IDM_ADDR_ADD 614
#define IDM_ADDR_DELETE 615
#define IDM_ADDR_UNDO 616
#define IDM_ADDR_REDO 617

// To-do list window menu (265).
#define IDM_TODO_FILE 700
#define IDM_TODO_IMPORT 701
#define IDM_TODO_SAVE 702
#define IDM_TODO_SORTENTRY 703
#define IDM_TODO_SORTTARGET 704
#define IDM_TODO_SORTDONE 705
#define IDM_TODO_FONT 706
#define IDM_TODO_EDIT 710
#define IDM_TODO_CUT 711
#define IDM_TODO_COPY 712
#define IDM_TODO_PASTE 713
#define IDM_TODO_ADD 714
#define IDM_TODO_DELETE 715
#define IDM_TODO_ENTRYDATE 716
#define IDM_TODO_TARGETDATE 717
#define IDM_TODO_DONEDATE 718
#define IDM_TODO_UNDO 719
#define IDM_TODO_REDO 720

// Two-column list window menu (266).
#define IDM_LST2_FILE 800
#define IDM_LST2_IMPORT 801
#define IDM_LST2_SAVE 802
#define IDM_LST2_SORT1 803
#define IDM_LST2_SORT2 804
#define IDM_LST2_FONT 805
#define IDM_LST2_EDIT 810
#define IDM_LST2_CUT 811
#define IDM_LST2_COPY 812
#define IDM_LST2_PASTE 813
#define IDM_LST2_ADD 814
#define IDM_LST2_DELETE 815
#define IDM_LST2_UNDO 816
#define IDM_LST2_REDO 817

// The container of the tree window and of every entry list window.
#define ID_CONTAINER 259

// Dialogs.
#define IDD_ABOUT 1000
#define IDD_STATS 1002
#define IDD_SEARCH 2000
#define IDD_REPLACE 2010
#define IDD_FINDDOC 2100
#define IDD_EDITDATE 3000
#define IDD_TRANSFER 2200    // an export's progress
#define IDD_IMPORTNOTES 2300 // what an import could not take

// About dialog controls.
#define IDC_ABOUT_ICON 256
#define IDC_ABOUT_VERSION 1001
#define IDC_ABOUT_OK 997
#define IDC_STATIC 999

// Statistics dialog value controls.
#define IDC_STATS_ACCESS 1003
#define IDC_STATS_WRITE 1004
#define IDC_STATS_CREATE 1005
#define IDC_STATS_ENTRIES 1006
#define IDC_STATS_SIZE 1007

// Search dialog controls.
#define IDC_SEARCH_TEXT 2001
#define IDC_SEARCH_CASE 2006
#define IDC_SEARCH_FIND 997
#define IDC_SEARCH_CANCEL 998

// Replace dialog controls (the find text and the case are the Search dialog's).
#define IDC_REPLACE_WITH 2011
#define IDC_REPLACE_ONE 2012
#define IDC_REPLACE_ALL 2013

// Edit Date dialog controls (the labels are IDC_STATIC).
#define IDC_DATE_OK 997
#define IDC_DATE_CANCEL 998
#define IDC_DATE_YEAR 3001
#define IDC_DATE_MONTH 3002
#define IDC_DATE_DAY 3003

// Find in document dialog controls.
#define IDC_FINDDOC_TEXT 2101
#define IDC_FINDDOC_CASE 2102
#define IDC_FINDDOC_NAMES 2103
#define IDC_FINDDOC_RESULTS 2104
#define IDC_FINDDOC_STATUS 2105
#define IDC_FINDDOC_OPEN 2106
#define IDC_FINDDOC_STOP 2107

// Export progress dialog controls.
#define IDC_TRANSFER_TEXT 2201
#define IDC_TRANSFER_STATUS 2202
#define IDC_TRANSFER_STOP 2203

// Import notes dialog controls (OK is DID_OK).
#define IDC_NOTES_TEXT 2301
#define IDC_NOTES_LIST 2302
#define IDC_NOTES_COPY 2303

// Help table.
#define ID_HELPTABLE 7
